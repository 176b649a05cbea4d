// The day book: loading one user's day and saving lines and comments back.

#include "core/Missatges.h"
#include "data/CachedDataset.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/LocalTable.h"

#include <QList>
#include <QTime>

namespace vz {

namespace {

const QString kHora = QStringLiteral("Hora");
const QString kNota = QStringLiteral("Nota");
const QString kColor = QStringLiteral("Color");
const QString kAvis = QStringLiteral("Avis");
const QString kUsuari = QStringLiteral("Usuari");
const QString kDia = QStringLiteral("Dia");
const QString kCom1 = QStringLiteral("Com1");
const QString kCom2 = QStringLiteral("Com2");
const QString kAvis1 = QStringLiteral("Avis1");
const QString kAvis2 = QStringLiteral("Avis2");
const QString kCrLf = QStringLiteral("\r\n");

bool esSi(const QVariant &value)
{
    return value.toString() == QLatin1String("S");
}

QString sN(bool value)
{
    return value ? QStringLiteral("S") : QStringLiteral("N");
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

// The alarm check waits while a line or comment is saved: the question and a refusal's message
// run event loops of their own, and a notice there would post or cancel the line that is half
// way through its save.
class PausaAvisos
{
public:
    explicit PausaAvisos(QTimer &timer) : m_timer(timer), m_actiu(timer.isActive())
    {
        m_timer.stop();
    }
    ~PausaAvisos()
    {
        if (m_actiu)
            m_timer.start();
    }

private:
    QTimer &m_timer;
    bool m_actiu;
};

// The question before overwriting another user's text.
bool preguntar(TDades &d, int primer, const QString &textBd)
{
    return DemanarContinuar(d.Missatges.value(primer) + kCrLf + textBd + kCrLf
                            + d.Missatges.value(primer + 1));
}

// The dataset's change goes to the database now. A refusal has been shown by the reconcile
// handler; closing drops the refused change, so the next re-read is not blocked by it.
void aplicar(CachedDataset &ds)
{
    if (!ds.applyUpdates())
        ds.close();
}

// Views on csDiari see one reset instead of a signal per appended line, and never see the
// table half filled; the guard also ends the load when a query fails.
class Carrega
{
public:
    Carrega(TDades &dades, LocalTable &linies) : m_dades(dades), m_linies(linies)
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
    const auto llegir = [&d] {
        const auto tr = d.ConAgenda().attachment().begin(true);
        llegirDia(*d.sdDiari, d.UsuariVist, d.DiaActiu, tr.get());
        llegirDia(*d.sdComentaris, d.UsuariVist, d.DiaActiu, tr.get());
        tr->commit();
    };
    try {
        llegir();
    } catch (const fb::DbError &e) {
        // A connection cut since the last use (a server restart) is replaced and read again.
        if (!e.isConnectionLost())
            throw;
        llegir();
    }
    d.csHores->open();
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
        linies.append({hora, diari.value(r, fNota).toString(), diari.value(r, fColor).toInt(),
                       esSi(diari.value(r, fAvis))});
        hores.append(hora);
    }
    // Rows at times that are not slots stay as extra lines; a slot listed twice gives one.
    for (int r = 0; r < franges.rowCount(); ++r) {
        const QTime hora = franges.value(r, 0).toTime();
        if (hores.contains(hora))
            continue;
        linies.append({hora, QString(), 0});
        hores.append(hora);
    }

    const CachedDataset &c = *d.sdComentaris;
    d.csComentaris->createEmpty();
    if (c.rowCount() > 0)
        d.csComentaris->append({c.value(0, kCom1).toString(), c.value(0, kCom2).toString(),
                                esSi(c.value(0, kAvis1)), esSi(c.value(0, kAvis2))});
    else
        d.csComentaris->append({QString(), QString(), false, false});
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
    omplirDia(*this);
    m_usuariCarregat = UsuariVist;
    m_diaCarregat = DiaActiu;
    if (!sdGrup->isOpen())
        sdGrup->open();
}

void TDades::csDiariBeforePost(LocalTable &table, int row)
{
    if (Carregant)
        return;
    const PausaAvisos pausa(Timer1);
    const QTime hora = table.value(row, kHora).toTime();
    const QString nota = table.value(row, kNota).toString();
    const int color = table.value(row, kColor).toInt();
    const bool avis = table.value(row, kAvis).toBool();

    const int usuari = m_diaCarregat.isValid() ? m_usuariCarregat : UsuariVist;
    const QDate dia = m_diaCarregat.isValid() ? m_diaCarregat : DiaActiu;
    CachedDataset &ds = *sdDiari;
    llegirDia(ds, usuari, dia);
    int r = ds.locate(kHora, hora);
    if (r >= 0) {
        bool escriure = ds.value(r, kColor).toInt() != color || esSi(ds.value(r, kAvis)) != avis;
        const QString notaBd = ds.value(r, kNota).toString();
        if (notaBd != nota) {
            escriure = notaBd.isEmpty() || preguntar(*this, 2, notaBd);
        }
        if (escriure) {
            ds.setValue(r, kNota, nota);
            ds.setValue(r, kColor, color);
            ds.setValue(r, kAvis, sN(avis));
            ds.post();
        }
    } else {
        r = ds.append();
        ds.setValue(r, kUsuari, usuari);
        ds.setValue(r, kDia, dia);
        ds.setValue(r, kHora, hora);
        ds.setValue(r, kNota, nota);
        ds.setValue(r, kColor, color);
        ds.setValue(r, kAvis, sN(avis));
        ds.post();
    }
    // After a "no" the line shows the other user's note, with its own colour and alarm.
    table.setValue(row, kNota, ds.value(r, kNota).toString());
    aplicar(ds);
}

void TDades::csComentarisBeforePost(LocalTable &table, int row)
{
    if (Carregant)
        return;
    const PausaAvisos pausa(Timer1);
    const QString com1 = table.value(row, kCom1).toString();
    const QString com2 = table.value(row, kCom2).toString();
    const bool avis1 = table.value(row, kAvis1).toBool();
    const bool avis2 = table.value(row, kAvis2).toBool();

    const int usuari = m_diaCarregat.isValid() ? m_usuariCarregat : UsuariVist;
    const QDate dia = m_diaCarregat.isValid() ? m_diaCarregat : DiaActiu;
    CachedDataset &ds = *sdComentaris;
    llegirDia(ds, usuari, dia);
    const bool hiHaFila = ds.rowCount() > 0;
    const QString com1Bd = hiHaFila ? ds.value(0, kCom1).toString() : QString();
    const QString com2Bd = hiHaFila ? ds.value(0, kCom2).toString() : QString();

    const auto pregunta = [this](const QString &textBd) {
        return textBd.isEmpty() || preguntar(*this, 4, textBd);
    };
    // Every changed text must be allowed: a "no" to one is never undone by the other, whose
    // stored text happened to be empty.
    bool textos = false;
    bool rebutjat = false;
    for (const auto &[bd, local] : {std::pair{com1Bd, com1}, std::pair{com2Bd, com2}}) {
        if (bd == local)
            continue;
        if (pregunta(bd))
            textos = true;
        else
            rebutjat = true;
    }
    textos = textos && !rebutjat;
    const bool avisos = hiHaFila ? (avis1 != esSi(ds.value(0, kAvis1)) || avis2 != esSi(ds.value(0, kAvis2)))
                                 : (avis1 || avis2);

    if (textos || avisos) {
        const int r = hiHaFila ? 0 : ds.append();
        ds.setValue(r, kUsuari, usuari);
        ds.setValue(r, kDia, dia);
        // A changed alarm flag alone never overwrites texts the user declined to replace.
        ds.setValue(r, kCom1, textos ? com1 : com1Bd);
        ds.setValue(r, kCom2, textos ? com2 : com2Bd);
        ds.setValue(r, kAvis1, sN(avis1));
        ds.setValue(r, kAvis2, sN(avis2));
        ds.post();
    }
    table.setValue(row, kCom1, ds.rowCount() > 0 ? ds.value(0, kCom1).toString() : QString());
    table.setValue(row, kCom2, ds.rowCount() > 0 ? ds.value(0, kCom2).toString() : QString());
    aplicar(ds);
}

} // namespace vz
