// The day book on a bulk database (about 3 million Diari rows): loading a day, saving a line and
// filling the weekly view, each against a bare loop over Firebird's own API doing the same
// database work in the same run. See bench/README.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/SetmanalText.h"
#include "widgets/ModalSeam.h"

#include "BenchSupport.h"
#include "kit/TestDb.h"

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace vz;
using namespace vz::bench;

namespace {

// Parameters are bound by index, not by name: select() writes the user at index 0 and the day at
// index 1. Reordering the placeholders in either select breaks that binding.
const char *const kSqlDiari
    = R"(select "Usuari", "Dia", "Hora", "Nota", "Color", "Avis" from "Diari" where "Usuari"= ? and "Dia"= ?)";
// This select takes the same two parameters in the same order as kSqlDiari, so select() binds it
// with the same code.
const char *const kSqlComentaris
    = R"(select "Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2" from "Cometaris" where "Usuari"= ? and "Dia"= ?)";
// Parameter 0 is the note, written by saveFirst as a VARCHAR (16-bit length, then bytes).
// Parameters 1 to 3 pick the row by user, day and hour.
const char *const kSqlUpdate
    = R"(update "Diari" set "Nota" = ? where "Usuari" = ? and "Dia" = ? and "Hora" = ?)";
// Both parameter blocks are read committed with record versions and wait on locks. They must stay
// exactly five bytes, because begin() and Transaction take a reference to a five-byte array.
const unsigned char kTpbRead[]
    = { isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };
// This block is the writable twin of kTpbRead. Only the update in saveFirst uses it.
const unsigned char kTpbWrite[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
    isc_tpb_rec_version, isc_tpb_wait };

// ---------------------------------------------------------------- bare Firebird API
class Bare
{
public:
    // `database` as the engine takes it: a path (embedded) or "host/port:path" with a password.
    explicit Bare(const QString &database, const QString &password = {})
        : m_master(Firebird::fb_get_master_interface())
        , m_raw(m_master->getStatus())
        , m_st(m_raw)
    {
        // The util interface is kept because select() and saveFirst() encode each QDate with it.
        Firebird::IUtil *util = m_master->getUtilInterface();
        m_util = util;
        // The parameter builder starts empty. It is disposed once attachDatabase has taken its
        // buffer.
        Firebird::IXpbBuilder *dpb
            = util->getXpbBuilder(&m_st, Firebird::IXpbBuilder::DPB, nullptr, 0);
        // A password is added only when one is given, so the embedded engine attaches without one.
        dpb->insertString(&m_st, isc_dpb_user_name, "MORVEL");
        if (!password.isEmpty())
            dpb->insertString(&m_st, isc_dpb_password, password.toUtf8().constData());
        // Dialect 3 here matches the dialect 3 passed to every prepare in this class.
        dpb->insertString(&m_st, isc_dpb_lc_ctype, "ISO8859_1");
        dpb->insertInt(&m_st, isc_dpb_sql_dialect, 3);
        // m_st is a throwing wrapper, so a failed attach leaves the constructor with
        // Firebird::FbException, which main formats and prints.
        m_att = m_master->getDispatcher()->attachDatabase(&m_st, database.toUtf8().constData(),
            dpb->getBufferLength(&m_st), dpb->getBuffer(&m_st));
        dpb->dispose();
        // The three statements are prepared once per attachment and reused by every later call;
        // each prepare runs in its own short read transaction.
        m_diari = prepare(kSqlDiari);
        m_comentaris = prepare(kSqlComentaris);
        m_update = prepare(kSqlUpdate);
    }
    // Runs while an exception unwinds too: it must not throw, or the engine's message that
    // got us here is lost in a terminate.
    ~Bare()
    {
        // A checking wrapper over the same raw status records errors instead of throwing, which
        // keeps the destructor from throwing.
        Firebird::CheckStatusWrapper st(m_raw);
        // Statements are freed before the detach. A Query that was never prepared has a null stmt
        // and is skipped.
        for (Query *q : { &m_diari, &m_comentaris, &m_update }) {
            if (q->stmt)
                q->stmt->free(&st);
        }
        if (m_att)
            m_att->detach(&st);
        // The raw status is disposed last, after every wrapper that writes to it.
        m_raw->dispose();
    }

    // The day's rows and comments, each select in its own read-only transaction, as the
    // program's datasets do; every value is copied out of the message.
    int loadDay(int user, const QDate &day, bool oneTransaction = false)
    {
        // By default the diary rows and the comments are read in two read-only transactions; with
        // oneTransaction both selects share the first one. The result is the sum of both row
        // counts, e.g. 16 diary rows plus 1 comment row gives 17.
        Transaction tr(*this, kTpbRead);
        int rows = select(m_diari, tr.t, user, day);
        if (!oneTransaction) {
            tr.commit();
            // Putting the new transaction into tr.t keeps it under the guard, so a throw from the
            // second select rolls it back.
            tr.t = begin(kTpbRead);
        }
        rows += select(m_comentaris, tr.t, user, day);
        tr.commit();
        return rows;
    }

    // Re-read the day, then store a new note for its first row.
    void saveFirst(int user, const QDate &day, const std::string &note)
    {
        // The re-read also stores in m_firstHora the hour of the day's first row, and that hour
        // selects the row the update changes.
        Transaction reread(*this, kTpbRead);
        const bool any = select(m_diari, reread.t, user, day) > 0;
        reread.commit();
        // A day without rows is left alone, so the update never runs with an hour left over from
        // another day.
        if (!any)
            return;
        // The input message is filled by hand at metadata offsets. For the note "Nota 123/4", the
        // value 10 goes at the offset and the ten bytes follow at offset + 2. The note must fit
        // the column's declared length, since the buffer was sized from that metadata.
        unsigned char *in = m_update.in.data();
        Firebird::IMessageMetadata *meta = m_update.inMeta;
        auto *text = in + meta->getOffset(&m_st, 0);
        *reinterpret_cast<uint16_t *>(text) = uint16_t(note.size());
        std::memcpy(text + 2, note.data(), note.size());
        *reinterpret_cast<int16_t *>(in + meta->getOffset(&m_st, 1)) = int16_t(user);
        *reinterpret_cast<ISC_DATE *>(in + meta->getOffset(&m_st, 2))
            = m_util->encodeDate(day.year(), day.month(), day.day());
        *reinterpret_cast<ISC_TIME *>(in + meta->getOffset(&m_st, 3)) = m_firstHora;
        // Writing zero into all four null indicators marks every parameter as present; a non-zero
        // indicator would send NULL instead.
        for (unsigned i = 0; i < 4; ++i)
            *reinterpret_cast<int16_t *>(in + meta->getNullOffset(&m_st, i)) = 0;
        // The update runs in its own write transaction, apart from the read, and is committed at
        // once.
        Transaction write(*this, kTpbWrite);
        m_update.stmt->execute(&m_st, write.t, meta, in, nullptr, nullptr);
        write.commit();
    }

    // The engine's own word on this attachment's wire: "TRUE" when it is encrypted.
    std::string wireEncrypted()
    {
        // Unlike the three kept queries, this statement is prepared and freed within the call.
        Transaction tr(*this, kTpbRead);
        Firebird::IStatement *stmt = m_att->prepare(&m_st, tr.t, 0,
            "select cast(rdb$get_context('SYSTEM', 'WIRE_ENCRYPTED') as varchar(32)) from "
            "rdb$database",
            3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        Firebird::IMessageMetadata *meta = stmt->getOutputMetadata(&m_st);
        std::vector<unsigned char> buffer(meta->getMessageLength(&m_st));
        Firebird::IResultSet *rs = stmt->openCursor(&m_st, tr.t, nullptr, nullptr, meta, 0);
        // "NULL" is returned when no row comes back or the value is null. enter() accepts only
        // "TRUE".
        std::string value = "NULL";
        // The VARCHAR(32) result is read as a 16-bit length followed by that many bytes.
        if (rs->fetchNext(&m_st, buffer.data()) == Firebird::IStatus::RESULT_OK
            && !*reinterpret_cast<int16_t *>(buffer.data() + meta->getNullOffset(&m_st, 0))) {
            const unsigned char *p = buffer.data() + meta->getOffset(&m_st, 0);
            value.assign(
                reinterpret_cast<const char *>(p + 2), *reinterpret_cast<const uint16_t *>(p));
        }
        // The cursor, the metadata and the statement are released before the commit.
        rs->close(&m_st);
        meta->release();
        stmt->free(&m_st);
        tr.commit();
        return value;
    }

private:
    // A transaction that a failed statement leaves open is rolled back, so the attachment can
    // still be detached and the failure reported.
    struct Transaction
    {
        // The transaction starts in the constructor, so the guard always holds a live transaction
        // until commit.
        Transaction(Bare &b, const unsigned char (&tpb)[5])
            : bare(b)
            , t(b.begin(tpb))
        { }
        // After commit, t is null and nothing happens. Otherwise the rollback goes through a
        // checking wrapper, so it cannot throw while unwinding.
        ~Transaction()
        {
            if (t) {
                Firebird::CheckStatusWrapper st(bare.m_raw);
                t->rollback(&st);
            }
        }
        // If the commit throws, t stays set and the destructor rolls the transaction back. Nulling
        // t afterwards marks it finished.
        void commit()
        {
            t->commit(&bare.m_st);
            t = nullptr;
        }
        // The guard holds a reference to its Bare, so it must not outlive that Bare.
        Bare &bare;
        Firebird::ITransaction *t;
    };

    // Each Query's buffers are sized once from its metadata and reused, so every call overwrites
    // the previous message in place.
    struct Query
    {
        Firebird::IStatement *stmt = nullptr;
        Firebird::IMessageMetadata *inMeta = nullptr;
        Firebird::IMessageMetadata *outMeta = nullptr;
        std::vector<unsigned char> in;
        std::vector<unsigned char> out;
    };

    // Taking the block by array reference lets sizeof give its byte length, which is five.
    Firebird::ITransaction *begin(const unsigned char (&tpb)[5])
    {
        return m_att->startTransaction(&m_st, sizeof tpb, tpb);
    }

    // Preparing needs a transaction, so a read transaction is opened and committed around the
    // prepare alone. The metadata and buffer sizes are read after that commit.
    Query prepare(const char *sql)
    {
        Query q;
        Transaction tr(*this, kTpbRead);
        q.stmt = m_att->prepare(
            &m_st, tr.t, 0, sql, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        tr.commit();
        q.inMeta = q.stmt->getInputMetadata(&m_st);
        q.outMeta = q.stmt->getOutputMetadata(&m_st);
        q.in.resize(q.inMeta->getMessageLength(&m_st));
        q.out.resize(q.outMeta->getMessageLength(&m_st));
        return q;
    }

    // select() binds the user as a 16-bit integer, so the user must fit that range. It fetches
    // every row and copies each non-null column into a string, so copying costs as much as in the
    // program. It returns the number of rows.
    int select(Query &q, Firebird::ITransaction *tr, int user, const QDate &day)
    {
        unsigned char *in = q.in.data();
        *reinterpret_cast<int16_t *>(in + q.inMeta->getOffset(&m_st, 0)) = int16_t(user);
        *reinterpret_cast<ISC_DATE *>(in + q.inMeta->getOffset(&m_st, 1))
            = m_util->encodeDate(day.year(), day.month(), day.day());
        for (unsigned i = 0; i < 2; ++i)
            *reinterpret_cast<int16_t *>(in + q.inMeta->getNullOffset(&m_st, i)) = 0;
        Firebird::IResultSet *rs = q.stmt->openCursor(&m_st, tr, q.inMeta, in, q.outMeta, 0);
        const unsigned columns = q.outMeta->getCount(&m_st);
        int rows = 0;
        while (rs->fetchNext(&m_st, q.out.data()) == Firebird::IStatus::RESULT_OK) {
            std::string row;
            for (unsigned c = 0; c < columns; ++c) {
                const unsigned char *p = q.out.data() + q.outMeta->getOffset(&m_st, c);
                // A null column adds nothing to the row string.
                const bool null = *reinterpret_cast<const int16_t *>(
                    q.out.data() + q.outMeta->getNullOffset(&m_st, c));
                if (null)
                    continue;
                // Clearing the lowest bit drops the nullable flag from the type, so SQL_VARYING
                // matches both nullable and not-null VARCHAR columns.
                switch (q.outMeta->getType(&m_st, c) & ~1u) {
                case SQL_VARYING:
                    row.append(reinterpret_cast<const char *>(p + 2),
                        *reinterpret_cast<const uint16_t *>(p));
                    break;
                // Every other type is copied as its fixed raw bytes, e.g. four bytes for a DATE.
                default:
                    row.append(reinterpret_cast<const char *>(p), q.outMeta->getLength(&m_st, c));
                }
            }
            // Only the diary query's first row sets m_firstHora. Comparing addresses tells m_diari
            // apart from m_comentaris.
            if (&q == &m_diari && rows == 0) // "Hora", the third column, of the first row
                m_firstHora = *reinterpret_cast<const ISC_TIME *>(
                    q.out.data() + q.outMeta->getOffset(&m_st, 2));
            // DoNotOptimize keeps the compiler from removing the row copies.
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        rs->close(&m_st);
        return rows;
    }

    Firebird::IMaster *m_master;
    Firebird::IStatus *m_raw;
    // Every call given &m_st throws Firebird::FbException on an engine error.
    Firebird::ThrowStatusWrapper m_st;
    Firebird::IUtil *m_util = nullptr;
    Firebird::IAttachment *m_att = nullptr;
    Query m_diari;
    Query m_comentaris;
    Query m_update;
    // m_firstHora holds the hour of the first row from the last diary select that returned rows,
    // and is 0 before any such select.
    ISC_TIME m_firstHora = 0;
};

// ---------------------------------------------------------------- the program's side
struct Program
{
    // The temporary folder holds everything the program reads at start. It is removed when Program
    // is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<TDades> dades;
    QList<int> users;
    QDate first;
    QDate last;
    // The fixed seed makes the sequence of user-days repeat from run to run.
    QRandomGenerator rnd { 4711 };

    // `server`: the settings' "Servidor", a closed port for the embedded engine or the
    // private server's "localhost/<port>".
    Program(const QString &database, const QString &server)
    {
        // The language file, the ini and the hour list must be in the folder before TDades is
        // constructed. The ini gets the server setting and the database's folder with a trailing
        // slash.
        QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300Cat.lng1"),
            dir.filePath("Zivera300.lng1"));
        setDirAplicacio(dir.path());
        EscriureIni(dir.filePath("Zivera300.ini"), "Directoris", { "Servidor", "DirServ" },
            QStringList { server, QFileInfo(database).absolutePath() + u'/' });
        QDir(dir.path()).mkpath("Dades");
        LocalTable hores({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
        hores.setFileName(dir.filePath("Dades/Hores.Cds"));
        hores.createEmpty();
        // This loop covers 9:00 to 18:00 every 30 minutes, inclusive, which gives 19 slots: (1080
        // − 540) / 30 + 1.
        for (int m = 9 * 60; m <= 18 * 60; m += 30) // the default schedule's 16 slots and more
            hores.append({ QTime(m / 60, m % 60) });
        hores.save();
        dades = std::make_unique<TDades>();
        const UsuarisBulk bulk = usuarisBulk(*dades);
        users = bulk.users;
        first = bulk.first;
        last = bulk.last;
    }
    // bounded(n) returns a value from 0 to n − 1, so the +1 includes the last day. For example,
    // with first and last nine days apart, it draws an offset from 0 to 9.
    std::pair<int, QDate> userDay()
    {
        return { users[rnd.bounded(int(users.size()))],
            first.addDays(rnd.bounded(int(first.daysTo(last)) + 1)) };
    }
};

// These globals point into g_phase's objects and are null while enter() rebuilds them.
Program *g_program = nullptr;
Bare *g_bare = nullptr;
// "" for the embedded engine, "server " through the private server: the start of every name.
std::string g_where;
// Benchmarks call enter() before its definition, which needs Phase.
void enter(const std::string &where);

// The phase prefix keeps embedded and server samples apart in summary().
void sample(const std::string &name, double micros)
{
    record(g_where + name, micros);
}

// Each iteration runs every variant once, on its own random user-day, in rotating order, so
// no variant gains from caches warmed by another on the same rows.
void BM_LoadDay(benchmark::State &state, const std::string &where)
{
    // enter() may rebuild the program and the attachment and warm the caches. This happens before
    // the timed loop.
    enter(where);
    Program &p = *g_program;
    TDades &d = *p.dades;
    const auto variants
        = std::array<std::pair<const char *, std::function<void(int, QDate)>>, 5> { {
            { "load: bare API, 2 transactions", [](int u, QDate day) { g_bare->loadDay(u, day); } },
            { "load: bare API, 1 transaction",
                [](int u, QDate day) { g_bare->loadDay(u, day, true); } },
            { "load: sdDiari + sdComentaris re-read",
                [&d](int u, QDate day) {
                    // As CarregarDia reads them: both in one read-only transaction.
                    const auto tr = d.ConAgenda().attachment().begin(true);
                    // Both datasets are refreshed inside one read-only transaction, committed
                    // after the second.
                    for (CachedDataset *ds : { d.sdDiari.get(), d.sdComentaris.get() }) {
                        ds->setParam("Usuari", u);
                        ds->setParam("Dia", day);
                        ds->refresh(tr.get());
                    }
                    tr->commit();
                } },
            { "load: datasets re-read, one call through the wait",
                [&d](int u, QDate day) {
                    // The same read handed to a worker as CarregarDia hands it: the cost of the
                    // hop.
                    Connexio *con = &d.ConAgenda();
                    // [=] copies these pointers and u and day into the closure handed to
                    // executarAmbEspera.
                    CachedDataset *diari = d.sdDiari.get();
                    CachedDataset *comentaris = d.sdComentaris.get();
                    executarAmbEspera(*con, [=] {
                        const auto tr = con->attachment().begin(true);
                        for (CachedDataset *ds : { diari, comentaris }) {
                            ds->setParam("Usuari", u);
                            ds->setParam("Dia", day);
                            ds->refresh(tr.get());
                        }
                        tr->commit();
                    });
                } },
            { "load: CarregarDia (whole)",
                [&d](int u, QDate day) {
                    // CarregarDia reads the user and day from these two fields.
                    d.UsuariVist = u;
                    d.DiaActiu = day;
                    d.CarregarDia();
                } },
        } };
    // With five variants, iteration 0 runs them in order 0 to 4 and iteration 1 runs 1, 2, 3, 4,
    // 0. For turn 3 and i 4, the index is 7 % 5 = 2.
    int turn = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (std::size_t i = 0; i < variants.size(); ++i) {
            const auto &[name, run] = variants[(turn + i) % variants.size()];
            // Each variant draws its own user-day inside the iteration.
            const auto [u, day] = p.userDay();
            const auto s = Clock::now();
            run(u, day);
            sample(name, microsSince(s));
        }
        ++turn;
        // The iteration time covers all five variants and the draws between them. The per-variant
        // figures come from sample().
        state.SetIterationTime(microsSince(t0) / 1e6);
    }
}

void BM_SaveLine(benchmark::State &state, const std::string &where)
{
    enter(where);
    Program &p = *g_program;
    TDades &d = *p.dades;
    // Random days repeat from run to run: the run's own stamp keeps every note a real change.
    const std::string run = std::to_string(QDateTime::currentMSecsSinceEpoch() % 1000000);
    int turn = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const std::string note = "Nota " + run + "/" + std::to_string(turn);
        // Each iteration runs the three save paths once, in an order that rotates with turn.
        for (int i = 0; i < 3; ++i) {
            auto [u, day] = p.userDay();
            // Saturday (6) goes back to Thursday and Sunday (7) to Friday.
            while (day.dayOfWeek() > 5) // a working day: almost surely one row to change
                day = day.addDays(-2);
            switch ((turn + i) % 3) {
            case 0: {
                const auto s = Clock::now();
                g_bare->saveFirst(u, day, note);
                sample("save: bare API, re-read + update", microsSince(s));
                break;
            }
            case 1: {
                CachedDataset &ds = *d.sdDiari;
                const auto s = Clock::now();
                ds.setParam("Usuari", u);
                ds.setParam("Dia", day);
                // Closing and reopening re-reads the day's rows before the change is made.
                ds.close();
                ds.open();
                // A day without rows is timed but nothing is saved.
                if (ds.rowCount() > 0) {
                    ds.setValue(0, "Nota", QString::fromStdString(note));
                    ds.post();
                    ds.applyUpdates();
                }
                sample("save: sdDiari open + one row applied", microsSince(s));
                break;
            }
            default: {
                d.UsuariVist = u;
                d.DiaActiu = day;
                d.CarregarDia();
                // CarregarDia runs before the clock starts, so only the post is measured.
                LocalTable &t = *d.csDiari;
                const auto s = Clock::now();
                // A colour change is stored without a question.
                t.setValue(0, "Color", t.value(0, "Color").toInt() == 255 ? 0 : 255);
                t.post();
                sample("save: csDiari post (whole save-back)", microsSince(s));
            }
            }
        }
        ++turn;
        state.SetIterationTime(microsSince(t0) / 1e6);
    }
}

// As the weekly frame fills itself: seven days of sqSetmana into seven text boxes.
void BM_WeekFill(benchmark::State &state)
{
    // WeekFill runs only on the embedded engine.
    enter("");
    Program &p = *g_program;
    TDades &d = *p.dades;
    // The seven boxes are created once and reused by every iteration.
    std::array<std::unique_ptr<QPlainTextEdit>, 7> memos;
    for (auto &m : memos) {
        m = std::make_unique<QPlainTextEdit>();
        m->setReadOnly(true);
        m->resize(347, 178);
    }
    int turn = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < 2; ++i) {
            const auto [u, day] = p.userDay();
            const QDate monday = iniciDeSetmana(day);
            const auto s = Clock::now();
            // Each iteration runs both paths once. Odd (turn + i) runs seven separate textDelDia
            // queries; even runs textosSetmana and fills the boxes.
            if ((turn + i) % 2) {
                for (int n = 0; n < 7; ++n)
                    benchmark::DoNotOptimize(textDelDia(d, u, monday.addDays(n)));
                sample("week: seven days of text (queries)", microsSince(s));
                continue;
            }
            const QStringList textos = textosSetmana(d, u, monday, Espera::AmbCaixa);
            for (int n = 0; n < 7; ++n) {
                // value(n) gives an empty string if the list has fewer than seven entries.
                memos[n]->setPlainText(textos.value(n));
                QTextCursor cursor(memos[n]->document());
                // A four-character selection is set in each box, so the timing includes the cursor
                // work on every widget.
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, 4);
                memos[n]->setTextCursor(cursor);
            }
            sample("week: seven days into seven boxes", microsSince(s));
        }
        ++turn;
        state.SetIterationTime(microsSince(t0) / 1e6);
    }
}

// summary() prints one line per recorded variant with its sample count, median and 99th percentile
// in microseconds.
void summary()
{
    std::printf("\n%-49s %8s %10s %10s\n", "variant", "samples", "median us", "p99 us");
    for (const auto &[name, v] : bench::samples())
        std::printf("%-49s %8zu %10.1f %10.1f\n", name.c_str(), v.size(), percentile(v, 0.5),
            percentile(v, 0.99));
    // A pair with either side missing prints nothing, as happens for server variants when no
    // server ran.
    const auto ratio = [](const std::string &a, const std::string &b) {
        const auto &x = bench::samples()[a];
        const auto &y = bench::samples()[b];
        if (x.empty() || y.empty())
            return;
        // A ratio above 1 means the program's path is slower: a median of 300 µs against 200 µs
        // prints 1.50x.
        std::printf("ratio %-43s / %-39s median %.2fx, p99 %.2fx\n", a.c_str(), b.c_str(),
            percentile(x, 0.5) / percentile(y, 0.5), percentile(x, 0.99) / percentile(y, 0.99));
    };
    std::printf("\n");
    for (const std::string where : { "", "server " }) {
        ratio(where + "load: sdDiari + sdComentaris re-read",
            where + "load: bare API, 2 transactions");
        ratio(where + "load: sdDiari + sdComentaris re-read",
            where + "load: bare API, 1 transaction");
        ratio(where + "load: datasets re-read, one call through the wait",
            where + "load: bare API, 1 transaction");
        ratio(where + "load: CarregarDia (whole)", where + "load: bare API, 1 transaction");
        ratio(where + "save: sdDiari open + one row applied",
            where + "save: bare API, re-read + update");
        ratio(where + "save: csDiari post (whole save-back)",
            where + "save: bare API, re-read + update");
    }
    // The goal line appears only when the server phase recorded day loads.
    const auto &load = bench::samples()["server load: CarregarDia (whole)"];
    if (!load.empty())
        std::printf(
            "goal through the server: the day load within 1.3x of the bare API's one transaction, "
            "p99 under 2 ms (this run: p99 %.2f ms)\n",
            percentile(load, 0.99) / 1000);
}

// The program and the bare attachment on the embedded engine ("") or through the server
// ("server "); the first benchmark of the other kind closes the one and opens the other.
struct Phase
{
    QString database;
    test::PrivateServer server;
    // "none" matches neither "" nor "server ", so the first call to enter() always builds a phase.
    std::string where = "none";
    std::unique_ptr<Program> program;
    std::unique_ptr<Bare> bare;
};
// main resets g_phase before the summary and on errors, which destroys the attachment and the
// program.
Phase g_phase;

void enter(const std::string &where)
{
    Phase &p = g_phase;
    if (p.where == where)
        return;
    // The raw pointers are cleared before the objects they point to are destroyed.
    g_program = nullptr;
    g_bare = nullptr;
    // The engine of this process lets the file go at its last detach; only then may the
    // server open it.
    p.bare.reset();
    p.program.reset();
    p.where = where;
    const QString folder = QFileInfo(p.database).absolutePath() + u'/';
    // On the embedded engine, Program gets a server setting on the silent port and Bare attaches
    // to the file path without a password.
    if (where.empty()) {
        p.program = std::make_unique<Program>(
            p.database, QStringLiteral("localhost/%1").arg(test::silentPort()));
        p.bare = std::make_unique<Bare>(p.database);
    } else {
        // Through the server, Bare connects with the connection text built from the server and the
        // database folder, using the account password.
        p.program = std::make_unique<Program>(p.database, p.server.server());
        p.bare = std::make_unique<Bare>(Connexio::textConnexio(p.server.server(), folder),
            test::PrivateServer::accountPassword());
        // As the office's server is set up: nothing crosses the wire in the clear.
        const std::string crypt = p.bare->wireEncrypted();
        std::printf("%swire encrypted: %s\n", where.c_str(), crypt.c_str());
        // A wire that is not encrypted stops the run with an exception, which main prints before
        // returning 1.
        if (crypt != "TRUE")
            throw std::runtime_error("the server's wire is not encrypted (WireCrypt = Required)");
    }
    g_program = p.program.get();
    g_bare = p.bare.get();
    g_where = where;
    std::printf("%s%lld users, days %s to %s\n", where.c_str(), qlonglong(g_program->users.size()),
        qPrintable(g_program->first.toString(Qt::ISODate)),
        qPrintable(g_program->last.toString(Qt::ISODate)));
    // The warm-up uses only the bare API's two-transaction load, repeated iterations(2000) times.
    for (int i = 0; i < iterations(2000); ++i) { // warm the engine's and the system's caches
        const auto [u, day] = g_program->userDay();
        g_bare->loadDay(u, day);
    }
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used unless the environment already names one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Initialize removes benchmark flags from argv.
    benchmark::Initialize(&argc, argv);
    bench::answerDialogsOnStderr();
    try {
        g_phase.database = bulkDatabase();
        g_phase.server = test::PrivateServer::find();
        // BENCH_LOADS applies only when positive; otherwise 20000 is used. SaveLine and WeekFill
        // get a tenth of it, so 20000 gives 2000.
        const int loads = qEnvironmentVariableIntValue("BENCH_LOADS") > 0
            ? qEnvironmentVariableIntValue("BENCH_LOADS")
            : 20000;
        // Registration order is run order, so every embedded benchmark runs before any server one
        // and enter() switches phase once.
        for (const std::string where : { "", "server " }) {
            // Without a running server, the loop ends after the embedded registrations.
            if (!where.empty() && !g_phase.server.isRunning()) {
                std::printf("No private server (scripts/fbserver start build/fbserver): no server "
                            "variants.\n");
                break;
            }
            benchmark::RegisterBenchmark((where + "LoadDay").c_str(), BM_LoadDay, where)
                ->Iterations(iterations(loads))
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((where + "SaveLine").c_str(), BM_SaveLine, where)
                ->Iterations(iterations(loads / 10))
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
            if (where.empty())
                benchmark::RegisterBenchmark("WeekFill", BM_WeekFill)
                    ->Iterations(iterations(loads / 10))
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
        }
        // The program and attachment are closed before the summary, which reads only the recorded
        // samples.
        benchmark::RunSpecifiedBenchmarks();
        g_phase = {};
        summary();
    } catch (const Firebird::FbException &e) {
        // formatStatus writes the engine's message into a 1024-byte buffer.
        char text[1024];
        Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(
            text, sizeof text, e.getStatus());
        std::fprintf(stderr, "Firebird: %s\n", text);
        // Resetting the phase closes the attachment and the program before the error return.
        g_phase = {};
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        g_phase = {};
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
