// The day book: loading one user's day and saving lines and comments back.

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/diari/DiariCamps.h"
#include "data/diari/LiveDay.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"

#include <QList>
#include <QTime>

namespace vz {

namespace {

using namespace diari;

bool esSi(const QVariant &value)
{
    return value.toString() == QLatin1String("S");
}

// The rows of one user's day as the database holds them now. A change log left by a refused
// apply is dropped: the line that was refused keeps its text and is stored at its next post.
void llegirDia(CachedDataset &ds, int usuari, const QDate &dia, fb::Transaction *within = nullptr)
{
    ds.setParam(kUsuari, usuari);
    ds.setParam(kDia, dia);
    if (ds.isOpen() && ds.refresh(within))
        return;
    ds.close();
    ds.open(within);
}

// Views on csDiari see one reset instead of a signal per appended line, and never see the
// table half filled; the guard also ends the load when a query fails.
class Carrega
{
public:
    Carrega(TDades &dades, LocalTable &linies)
        : m_dades(dades)
        , m_linies(linies)
    {
        m_dades.Carregant = true;
    }
    void suspendre()
    {
        m_linies.blockSignals(true);
        m_suspes = true;
    }
    ~Carrega()
    {
        if (m_suspes) {
            m_linies.blockSignals(false);
            // setIndexField resets the model: the views pick up the new lines at once.
            m_linies.setIndexField(kHora);
        }
        m_dades.Carregant = false;
    }

private:
    TDades &m_dades;
    LocalTable &m_linies;
    bool m_suspes = false;
};

// Steps of the load up to the point where the save hooks work again.
void omplirDia(TDades &d)
{
    Carrega carrega(d, *d.csDiari);

    // Everything is read before the tables change, so a failure leaves them as they were;
    // one transaction serves both reads.
    // On a thread of its own: a server that does not answer never holds the window. Only the
    // two datasets are touched there, and nobody else reads them while a load runs.
    const auto llegir = [&d] {
        CachedDataset *diari = d.sdDiari.get();
        CachedDataset *comentaris = d.sdComentaris.get();
        Connexio *con = &d.ConAgenda();
        const int usuari = d.UsuariVist;
        const QDate dia = d.DiaActiu;
        executarAmbEspera(*con, [=] {
            const auto tr = con->attachment().begin(true);
            llegirDia(*diari, usuari, dia, tr.get());
            llegirDia(*comentaris, usuari, dia, tr.get());
            tr->commit();
        });
    };
    try {
        llegir();
    } catch (const fb::DbError &e) {
        // A connection cut since the last use (a server restart) is replaced and read again.
        if (!e.isConnectionLost())
            throw;
        llegir();
    }
    // An unreadable hours file counts as no configured slots: the stored lines, the comments
    // and their alarms still work, and the user is told (once, until it reads again).
    int nFranges = 0;
    try {
        d.csHores->open();
        nFranges = d.csHores->rowCount();
        d.HoresIllegibles = false;
    } catch (const LocalTableError &e) {
        if (!d.HoresIllegibles) {
            d.HoresIllegibles = true;
            const QString text
                = llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text15") }).value(0);
            MissatgeAtencio(text.contains(QLatin1String("%1"))
                    ? text.arg(QString::fromUtf8(e.what()))
                    : text + u' ' + QString::fromUtf8(e.what()));
        }
    }
    const CachedDataset &diari = *d.sdDiari;
    const LocalTable &franges = *d.csHores;

    carrega.suspendre();
    LocalTable &linies = *d.csDiari;
    linies.createEmpty();
    QList<QTime> hores;
    hores.reserve(diari.rowCount() + franges.rowCount());
    const int fHora = diari.fieldIndex(kHora);
    const int fNota = diari.fieldIndex(kNota);
    const int fColor = diari.fieldIndex(kColor);
    const int fAvis = diari.fieldIndex(kAvis);
    for (int r = 0; r < diari.rowCount(); ++r) {
        const QTime hora = diari.value(r, fHora).toTime();
        linies.append({ hora, diari.value(r, fNota).toString(), diari.value(r, fColor).toInt(),
            esSi(diari.value(r, fAvis)) });
        hores.append(hora);
    }
    // Rows at times that are not slots stay as extra lines; a slot listed twice gives one.
    for (int r = 0; r < nFranges; ++r) {
        const QTime hora = franges.value(r, 0).toTime();
        if (hores.contains(hora))
            continue;
        linies.append({ hora, QString(), 0 });
        hores.append(hora);
    }

    const CachedDataset &c = *d.sdComentaris;
    d.csComentaris->createEmpty();
    if (c.rowCount() > 0)
        d.csComentaris->append({ c.value(0, kCom1).toString(), c.value(0, kCom2).toString(),
            esSi(c.value(0, kAvis1)), esSi(c.value(0, kAvis2)) });
    else
        d.csComentaris->append({ QString(), QString(), false, false });
}

} // namespace

void TDades::prepararDiari()
{
    csDiari->onNewRow = [](LocalTable &t, int row) {
        t.setValue(row, kColor, 0);
        t.setValue(row, kAvis, false);
    };
    csDiari->beforePost = [this](LocalTable &t, int row) { csDiariBeforePost(t, row); };
    csComentaris->beforePost = [this](LocalTable &t, int row) { csComentarisBeforePost(t, row); };
}

void TDades::CarregarDia()
{
    // A line or comment not yet stored is never replaced unseen: the user stays on its day.
    if (hiHaNoDesats() && !potDeixarDia()) {
        UsuariVist = m_usuariCarregat;
        DiaActiu = m_diaCarregat;
        return;
    }
    try {
        omplirDia(*this);
    } catch (...) {
        // The tables still hold the day (and user) of the last load: so do the session
        // fields, and whatever shows them shows the day that a typed note is saved to.
        if (m_diaCarregat.isValid()) {
            UsuariVist = m_usuariCarregat;
            DiaActiu = m_diaCarregat;
        }
        throw;
    }
    oblidarNoDesats();
    m_usuariCarregat = UsuariVist;
    m_diaCarregat = DiaActiu;
    m_liveDay->watchUser(m_usuariCarregat);
    // The values as loaded: a save writes what differs from them, and asks only when the
    // database no longer holds the loaded text.
    m_liniesCarregades.clear();
    for (int r = 0; r < sdDiari->rowCount(); ++r)
        m_liniesCarregades.insert(sdDiari->value(r, kHora).toTime(),
            { sdDiari->value(r, kNota).toString(), sdDiari->value(r, kColor).toInt(),
                esSi(sdDiari->value(r, kAvis)) });
    m_comentarisCarregats = {};
    if (sdComentaris->rowCount() > 0) {
        m_comentarisCarregats.com[0] = sdComentaris->value(0, kCom1).toString();
        m_comentarisCarregats.com[1] = sdComentaris->value(0, kCom2).toString();
        m_comentarisCarregats.avis[0] = esSi(sdComentaris->value(0, kAvis1));
        m_comentarisCarregats.avis[1] = esSi(sdComentaris->value(0, kAvis2));
    }
    if (!sdGrup->isOpen())
        sdGrup->open();
}

} // namespace vz
