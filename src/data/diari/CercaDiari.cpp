#include "data/diari/CercaDiari.h"

#include "core/Cp1252.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/tables/CachedDatasetValue.h"

#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vz {

namespace {

// Accents and letter case are ignored by the collation; CONTAINING has no wildcard
// characters, so the typed text is matched as it stands.
QString sqlCerca(bool unUsuari)
{
    const QString usuari = unUsuari ? QStringLiteral(R"( and X."Usuari" = :Usuari)") : QString();
    // For one user the primary key finds the rows; the day index would make the engine read
    // every user's days of the range first.
    const QString dia = unUsuari ? QStringLiteral(R"(X."Dia" + 0)") : QStringLiteral(R"(X."Dia")");
    const QString branca = QStringLiteral(
        R"(select X."Dia", %1, X."Usuari", U."Nom", X.%2, cast(%3 as smallint) )"
        R"(from %4 X join "Usuaris" U on U."Codi" = X."Usuari" )"
        R"(where %6 between :DiaI and :DiaF and U."Nivell" between :Nivell1 and :Nivell2%5 )"
        R"(and X.%2 collate ES_ES_CI_AI containing :Text)");
    const auto fer = [&](const char *hora, const char *camp, int codi, const char *taula) {
        return branca.arg(QLatin1String(hora), QLatin1String(camp), QString::number(codi),
            QLatin1String(taula), usuari, dia);
    };
    return fer(R"(X."Hora")", R"("Nota")", ResultatCerca::Nota, R"("Diari")")
        + QStringLiteral(" union all ")
        + fer("cast(null as time)", R"("Com1")", ResultatCerca::Comentari1, R"("Cometaris")")
        + QStringLiteral(" union all ")
        + fer("cast(null as time)", R"("Com2")", ResultatCerca::Comentari2, R"("Cometaris")")
        // Newest first; a day's comments head its notes.
        + QStringLiteral(" order by 1 desc, 2 desc nulls first, 4, 6");
}

const QString kSqlTots = sqlCerca(false);
const QString kSqlUsuari = sqlCerca(true);
// The last day at or before :Dia that has anything: the descending indexes answer at once.
const QString kSqlDiaDiari = QStringLiteral(
    R"(select first 1 "Dia" from "Diari" where "Dia" <= :Dia order by "Dia" desc)");
const QString kSqlDiaComentaris = QStringLiteral(
    R"(select first 1 "Dia" from "Cometaris" where "Dia" <= :Dia order by "Dia" desc)");

const QDate kPrimerDia(1, 1, 1);
const QDate kDarrerDia(9999, 12, 31);
const int kLot = 200;
// An idle thread ends at once; one held by a silent server is not waited for longer.
constexpr auto kEsperaFi = std::chrono::milliseconds(300);

struct Peticio
{
    unsigned generacio = 0;
    CriterisCerca criteris;
    qsizetype falten = -1; // results still wanted; -1: no end
    bool tallada = false;
};

} // namespace

struct CercaDiari::Estat
{
    explicit Estat(const fb::ConnectParams &p, CercaDiari *d)
        : params(p)
        , desti(d)
    { }

    void treballar();
    void executar(Peticio &peticio);
    void llegir(fb::Transaction &tr, Peticio &peticio, const QDate &de, const QDate &fins,
        QList<ResultatCerca> &lot);
    QDate diaAnterior(fb::Transaction &tr, const QDate &fins);
    void enviar(unsigned generacio, QList<ResultatCerca> &lot);
    void acabar(unsigned generacio, const QString &error, bool tallada);
    bool vigent(unsigned g) const { return g == generacio.load(); }

    const fb::ConnectParams params;
    std::atomic<unsigned> generacio { 0 };
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<Peticio> pendent;
    bool plegar = false;
    CercaDiari *desti; // under the mutex; null once the object is gone
    std::unique_ptr<fb::Attachment> att; // made and used by the thread; cancel under the mutex
    std::optional<bool> ambIndexos; // of att
};

CercaDiari::CercaDiari(const fb::ConnectParams &params, QObject *parent)
    : QObject(parent)
    , m_estat(std::make_shared<Estat>(params, this))
{
    qRegisterMetaType<vz::ResultatCerca>();
    qRegisterMetaType<QList<vz::ResultatCerca>>();
    std::promise<void> acabat;
    m_acabat = acabat.get_future();
    m_fil = std::thread([estat = m_estat, acabat = std::move(acabat)]() mutable {
        estat->treballar();
        acabat.set_value();
    });
}

CercaDiari::~CercaDiari()
{
    {
        std::lock_guard lock(m_estat->mutex);
        m_estat->plegar = true;
        m_estat->desti = nullptr;
        m_estat->pendent.reset();
        ++m_estat->generacio;
        if (m_estat->att)
            m_estat->att->cancel();
    }
    m_estat->cv.notify_all();
    // A server that stopped answering keeps the thread in the engine until the network gives
    // up: the window closes now, and the thread ends by itself with what it holds.
    if (m_acabat.wait_for(kEsperaFi) == std::future_status::ready)
        m_fil.join();
    else
        m_fil.detach();
}

bool CercaDiari::vigent(unsigned generacio) const
{
    return m_estat->vigent(generacio);
}

void CercaDiari::cercar(const CriterisCerca &criteris)
{
    {
        std::lock_guard lock(m_estat->mutex);
        const unsigned generacio = ++m_estat->generacio;
        m_estat->pendent = Peticio { generacio, criteris };
        if (m_estat->att)
            m_estat->att->cancel();
    }
    m_enCurs = true;
    m_estat->cv.notify_all();
}

void CercaDiari::aturar()
{
    {
        std::lock_guard lock(m_estat->mutex);
        ++m_estat->generacio;
        m_estat->pendent.reset();
        if (m_estat->att)
            m_estat->att->cancel();
    }
    m_enCurs = false;
}

void CercaDiari::Estat::treballar()
{
    for (;;) {
        Peticio peticio;
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [this] { return plegar || pendent; });
            if (plegar)
                break;
            peticio = *pendent;
            pendent.reset();
        }
        try {
            executar(peticio);
            acabar(peticio.generacio, QString(), peticio.tallada);
        } catch (const fb::DbError &e) {
            if (!vigent(peticio.generacio))
                continue; // stopped on purpose
            if (e.isConnectionLost() || e.isNetworkError()) {
                std::lock_guard lock(mutex);
                att.reset();
                ambIndexos.reset();
            }
            acabar(peticio.generacio, e.message(), false);
        }
    }
    std::lock_guard lock(mutex);
    att.reset();
}

void CercaDiari::Estat::executar(Peticio &peticio)
{
    const CriterisCerca &c = peticio.criteris;
    peticio.falten = c.maxim > 0 ? c.maxim : -1;
    // A character the database cannot store is in no note.
    if (c.text.isEmpty() || !noCp1252(c.text).isEmpty())
        return;
    const QDate des = c.des.isValid() ? c.des : kPrimerDia;
    const QDate fins = c.fins.isValid() ? c.fins : kDarrerDia;
    if (des > fins)
        return;
    if (!att) {
        auto nova = fb::Attachment::attach(params);
        std::lock_guard lock(mutex);
        att = std::move(nova);
    }
    if (!ambIndexos)
        ambIndexos = tePas(*att, pas::IndexosCerca);

    auto tr = att->begin(true);
    QList<ResultatCerca> lot;
    // One user's days come through the primary key quickly enough in one pass.
    if (!vigent(peticio.generacio))
        return;
    if (!*ambIndexos || c.usuari >= 0) {
        llegir(*tr, peticio, des, fins, lot);
    } else {
        int tram = kPrimerTram;
        for (QDate dalt = diaAnterior(*tr, fins); dalt.isValid() && dalt >= des;) {
            if (!vigent(peticio.generacio))
                return;
            const QDate baix = qMax(des, dalt.addDays(1 - tram));
            llegir(*tr, peticio, baix, dalt, lot);
            enviar(peticio.generacio, lot);
            if (baix <= des || peticio.tallada)
                break;
            dalt = diaAnterior(*tr, baix.addDays(-1));
            tram = qMin(tram * 2, kTramMaxim);
        }
    }
    enviar(peticio.generacio, lot);
    tr->commit();
}

QDate CercaDiari::Estat::diaAnterior(fb::Transaction &tr, const QDate &fins)
{
    QDate dia;
    for (const QString *sql : { &kSqlDiaDiari, &kSqlDiaComentaris }) {
        auto cursor = att->prepare(*sql).open(tr, { fins });
        if (cursor->next()) {
            const QDate d = cursor->value(0).toDate();
            if (!dia.isValid() || d > dia)
                dia = d;
        }
    }
    return dia;
}

void CercaDiari::Estat::llegir(fb::Transaction &tr, Peticio &peticio, const QDate &de,
    const QDate &fins, QList<ResultatCerca> &lot)
{
    const CriterisCerca &c = peticio.criteris;
    fb::Statement &st = att->prepare(c.usuari >= 0 ? kSqlUsuari : kSqlTots);
    // The engine would cut a longer text to the width of the notes and find what it is not.
    const qsizetype text = st.paramNames().indexOf(QStringLiteral("Text"));
    if (text >= 0 && c.text.size() > st.params().at(text).length)
        return;
    ParamValues valors;
    valors.set(QStringLiteral("DiaI"), de);
    valors.set(QStringLiteral("DiaF"), fins);
    valors.set(QStringLiteral("Nivell1"), c.nivellDe);
    valors.set(QStringLiteral("Nivell2"), c.nivellFins);
    valors.set(QStringLiteral("Usuari"), c.usuari);
    valors.set(QStringLiteral("Text"), c.text);
    auto cursor = st.open(tr, valors.bind(st.paramNames()));
    while (cursor->next()) {
        if (peticio.falten == 0) {
            peticio.tallada = true;
            return;
        }
        if (peticio.falten > 0)
            --peticio.falten;
        ResultatCerca r;
        r.dia = cursor->value(0).toDate();
        r.hora = cursor->value(1).toTime();
        r.usuari = cursor->value(2).toInt();
        r.nom = cursor->value(3).toString();
        r.text = cursor->value(4).toString();
        r.camp = ResultatCerca::Camp(cursor->value(5).toInt());
        lot.append(std::move(r));
        if (!vigent(peticio.generacio))
            return;
        if (lot.size() >= kLot)
            enviar(peticio.generacio, lot);
    }
}

// Posted under the mutex while the object is there: its destruction drops what is still queued.
void CercaDiari::Estat::enviar(unsigned generacio, QList<ResultatCerca> &lot)
{
    if (lot.isEmpty())
        return;
    std::lock_guard lock(mutex);
    if (CercaDiari *d = desti) {
        QMetaObject::invokeMethod(
            d,
            [d, generacio, lot = std::move(lot)] {
                if (d->vigent(generacio))
                    emit d->resultats(lot);
            },
            Qt::QueuedConnection);
    }
    lot.clear();
}

void CercaDiari::Estat::acabar(unsigned generacio, const QString &error, bool tallada)
{
    std::lock_guard lock(mutex);
    if (CercaDiari *d = desti) {
        QMetaObject::invokeMethod(
            d,
            [d, generacio, error, tallada] {
                if (!d->vigent(generacio))
                    return;
                d->m_enCurs = false;
                emit d->acabada(error, tallada);
            },
            Qt::QueuedConnection);
    }
}

} // namespace vz
