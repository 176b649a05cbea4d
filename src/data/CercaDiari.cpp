/*
 * Runs a text search of notes and of the two day-comment columns on a worker thread. On the GUI
 * thread, cercar and aturar raise a generation counter, replace or clear the single pending
 * request under the mutex, and cancel the worker's attachment. The worker takes one request at a
 * time and reads it either in one pass or in stretches of days going back in time. Batches and the
 * end are posted through queued calls that drop anything whose generation is no longer current.
 */
#include "data/CercaDiari.h"

#include "core/Cp1252.h"
#include "data/CachedDatasetValue.h"
#include "data/IndexosCerca.h"

#include <QMetaObject>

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
    // %1 is the time, %2 the searched column, %3 the field code, %4 the table, %5 the user filter
    // and %6 the day expression; the output columns are day, time, user, name, text and field,
    // read in that order by llegir.
    const QString branca = QStringLiteral(
        R"(select X."Dia", %1, X."Usuari", U."Nom", X.%2, cast(%3 as smallint) )"
        R"(from %4 X join "Usuaris" U on U."Codi" = X."Usuari" )"
        R"(where %6 between :DiaI and :DiaF and U."Nivell" between :Nivell1 and :Nivell2%5 )"
        R"(and X.%2 collate ES_ES_CI_AI containing :Text)");
    const auto fer = [&](const char *hora, const char *camp, int codi, const char *taula) {
        return branca.arg(QLatin1String(hora), QLatin1String(camp), QString::number(codi),
                          QLatin1String(taula), usuari, dia);
    };
    // Ordering by column 2 descending with nulls first puts a day's comments (null time) before
    // its notes; name (4) and field code (6) break the remaining ties.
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

// These bounds stand in for an open start or end of the range.
const QDate kPrimerDia(1, 1, 1);
const QDate kDarrerDia(9999, 12, 31);
// The number of results per queued batch.
const int kLot = 200;

} // namespace

CercaDiari::CercaDiari(const fb::ConnectParams &params, QObject *parent)
    : QObject(parent)
    , m_params(params)
{
    qRegisterMetaType<vz::ResultatCerca>();
    qRegisterMetaType<QList<vz::ResultatCerca>>();
    // The thread is started last, once every member it reads is initialised.
    m_fil = std::thread([this] { treballar(); });
}

CercaDiari::~CercaDiari()
{
    {
        std::lock_guard lock(m_mutex);
        m_plegar = true;
        // The raised generation makes anything still queued be dropped, and the cancel interrupts
        // a running statement so that join does not wait for it.
        m_pendent.reset();
        ++m_generacio;
        if (m_att)
            m_att->cancel();
    }
    m_cv.notify_all();
    m_fil.join();
}

void CercaDiari::cercar(const CriterisCerca &criteris)
{
    {
        std::lock_guard lock(m_mutex);
        // Only one request waits: a newer one replaces a request the worker has not yet taken, and
        // results of the older generation are dropped on arrival.
        const unsigned generacio = ++m_generacio;
        m_pendent = Peticio{generacio, criteris};
        if (m_att)
            m_att->cancel();
    }
    m_enCurs = true;
    m_cv.notify_all();
}

void CercaDiari::aturar()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generacio;
        m_pendent.reset();
        if (m_att)
            m_att->cancel();
    }
    // Cleared here, because acabar of the stopped generation is dropped and will not clear it.
    m_enCurs = false;
}

void CercaDiari::treballar()
{
    for (;;) {
        Peticio peticio;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_plegar || m_pendent; });
            if (m_plegar)
                break;
            peticio = *m_pendent;
            m_pendent.reset();
        }
        try {
            executar(peticio);
            acabar(peticio.generacio, QString(), peticio.tallada);
        } catch (const fb::DbError &e) {
            // A cancel from cercar or aturar surfaces as a DbError; once the generation has moved
            // on, nothing is reported.
            if (!vigent(peticio.generacio))
                continue; // stopped on purpose
            if (e.isConnectionLost() || e.isNetworkError()) {
                std::lock_guard lock(m_mutex);
                // Dropping a dead attachment makes the next request attach again and check the
                // indexes afresh.
                m_att.reset();
                m_ambIndexos.reset();
            }
            acabar(peticio.generacio, e.message(), false);
        }
    }
    std::lock_guard lock(m_mutex);
    m_att.reset();
}

void CercaDiari::executar(Peticio &peticio)
{
    const CriterisCerca &c = peticio.criteris;
    // A maximum of 0 becomes -1, meaning no limit.
    peticio.falten = c.maxim > 0 ? c.maxim : -1;
    // A character the database cannot store is in no note.
    if (c.text.isEmpty() || !noCp1252(c.text).isEmpty())
        return;
    const QDate des = c.des.isValid() ? c.des : kPrimerDia;
    const QDate fins = c.fins.isValid() ? c.fins : kDarrerDia;
    if (des > fins)
        return;
    if (!m_att) {
        // The attachment is made outside the lock and only stored under it, where the GUI thread's
        // cancel reads it.
        auto att = fb::Attachment::attach(m_params);
        std::lock_guard lock(m_mutex);
        m_att = std::move(att);
    }
    // Whether the search indexes exist is asked once per attachment.
    if (!m_ambIndexos)
        m_ambIndexos = teIndexosCerca(*m_att);

    auto tr = m_att->begin(true);
    QList<ResultatCerca> lot;
    // One user's days come through the primary key quickly enough in one pass.
    if (!vigent(peticio.generacio))
        return;
    if (!*m_ambIndexos || c.usuari >= 0) {
        llegir(*tr, peticio, des, fins, lot);
    } else {
        int tram = kPrimerTram;
        // Starts at the last day with data at or before `fins`, reads `tram` days ending there,
        // then jumps to the last day with data before that stretch. Stretches grow 31, 62, 124,
        // 248 and then stay at 366, and the loop ends when no earlier day exists.
        for (QDate dalt = diaAnterior(*tr, fins); dalt.isValid() && dalt >= des;) {
            if (!vigent(peticio.generacio))
                return;
            const QDate baix = qMax(des, dalt.addDays(1 - tram));
            llegir(*tr, peticio, baix, dalt, lot);
            enviar(peticio.generacio, lot);
            // It stops once the start of the range is covered or the maximum has cut the search.
            if (baix <= des || peticio.tallada)
                break;
            dalt = diaAnterior(*tr, baix.addDays(-1));
            tram = qMin(tram * 2, kTramMaxim);
        }
    }
    // This sends what the single pass, or the last stretch, left unsent.
    enviar(peticio.generacio, lot);
    tr->commit();
}

QDate CercaDiari::diaAnterior(fb::Transaction &tr, const QDate &fins)
{
    QDate dia;
    // The later of the two tables' last days is used; an invalid date means neither table has a
    // day at or before `fins`.
    for (const QString *sql : {&kSqlDiaDiari, &kSqlDiaComentaris}) {
        auto cursor = m_att->prepare(*sql).open(tr, {fins});
        if (cursor->next()) {
            const QDate d = cursor->value(0).toDate();
            if (!dia.isValid() || d > dia)
                dia = d;
        }
    }
    return dia;
}

void CercaDiari::llegir(fb::Transaction &tr, Peticio &peticio, const QDate &de,
                        const QDate &fins, QList<ResultatCerca> &lot)
{
    const CriterisCerca &c = peticio.criteris;
    fb::Statement &st = m_att->prepare(c.usuari >= 0 ? kSqlUsuari : kSqlTots);
    // The engine would cut a longer text to the width of the notes and find what it is not.
    const qsizetype text = st.paramNames().indexOf(QStringLiteral("Text"));
    // A text longer than the parameter ends this read with no rows.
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
        // The count is checked before a row is taken, so a search is marked cut only when a row
        // beyond the maximum exists. For example, maximum 2 with three matches keeps two rows and
        // sets `tallada`; with exactly two matches it stays false.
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
        // A full batch goes out at once, so results show while reading continues.
        if (lot.size() >= kLot)
            enviar(peticio.generacio, lot);
    }
}

void CercaDiari::enviar(unsigned generacio, QList<ResultatCerca> &lot)
{
    if (lot.isEmpty())
        return;
    // The lambda runs on this object's thread, and the generation is checked there, so a batch
    // queued before a new search never reaches the signal.
    QMetaObject::invokeMethod(
        this,
        [this, generacio, lot = std::move(lot)] {
            if (vigent(generacio))
                emit resultats(lot);
        },
        Qt::QueuedConnection);
    lot.clear();
}

void CercaDiari::acabar(unsigned generacio, const QString &error, bool tallada)
{
    QMetaObject::invokeMethod(
        this,
        [this, generacio, error, tallada] {
            if (!vigent(generacio))
                return;
            // Only the current generation clears the running flag.
            m_enCurs = false;
            emit acabada(error, tallada);
        },
        Qt::QueuedConnection);
}

} // namespace vz
