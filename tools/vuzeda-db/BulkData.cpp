/*
 * Fills a database with large made-up data for measuring: users numbered after the highest
 * existing code, diary rows on half-hour slots over a span of years, then contact groups and
 * contacts. A fixed seed makes the same random choices on every run with the same sizes, though
 * the dates follow today. Diary and contact inserts go through Batch, which counts rows, commits
 * at every rowsPerCommit rows and commits the rest on finish. Every bulk user gets the same hash
 * of VUZEDA_DEMO_PASSWORD, or "demo".
 */
#include "DbTool.h"

#include "data/PasswordHash.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTime>

namespace vz::tool {

namespace {

// Sixteen half-hour slots starting at 08:00, the last at 15:30.
const int slotsPerDay = 16;
const int rowsPerCommit = 50000;

const char *const notes[] = { "Reunió", "Trucada", "Visita", "Pressupost", "Factures", "Dinar",
    "Entrevista", "Informe", "Formació", "Videoconferència" };
const char *const names[] = { "Anna", "Joan", "Montse", "Xavier", "Mercè", "Albert", "Roser",
    "Ferran", "Carme", "Oriol", "Glòria", "Sergi" };
const char *const surnames[] = { "Puig", "Vila", "Ferrer", "Soler", "Roca", "Serra", "Font",
    "Casals", "Pujol", "Riera", "Bosch", "Camps" };
const char *const towns[] = { "Barcelona", "Girona", "Lleida", "Tarragona", "Vic", "Manresa" };

// Commits every so many rows so that no transaction grows without end.
class Batch
{
public:
    explicit Batch(fb::Attachment &att)
        : m_att(att)
        , m_tr(att.begin(false))
    { }
    fb::Transaction &tr() { return *m_tr; }
    // Called after each insert; at every 50000th row it commits and opens a new transaction, so
    // callers fetch tr() again for each statement instead of keeping it.
    void row()
    {
        if (++m_rows % rowsPerCommit == 0) {
            m_tr->commit();
            m_tr = m_att.begin(false);
        }
    }
    void finish() { m_tr->commit(); }
    qlonglong rows() const { return m_rows; }

private:
    fb::Attachment &m_att;
    std::unique_ptr<fb::Transaction> m_tr;
    qlonglong m_rows = 0;
};

} // namespace

QString fillBulk(const QString &database, const BulkSize &size)
{
    auto att = attachAsOwner(database);
    // A fixed seed so repeated runs make the same choices.
    QRandomGenerator rnd(19580101);

    // Codes continue after the highest existing one; an empty table gives 1.
    int firstCode = 1;
    {
        auto tr = att->begin(true);
        auto cur
            = att->prepare(QStringLiteral("select coalesce(max(\"Codi\"), 0) + 1 from \"Usuaris\""))
                  .open(*tr);
        if (cur->next())
            firstCode = cur->value(0).toInt();
    }
    // With firstCode 32700 and 100 users the last code would be 32799, so the run stops before
    // writing anything.
    if (firstCode + size.users - 1 > 32767)
        throw ToolError(QStringLiteral("user codes would pass 32767"));

    // One hash for every bulk user: these are measuring accounts, not people.
    const QString hash
        = hashPassword(qEnvironmentVariable("VUZEDA_DEMO_PASSWORD", QStringLiteral("demo")));
    Batch users(*att);
    fb::Statement &user = att->prepare(QStringLiteral(
        "insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", \"altres\") "
        "values (:Codi, :Nom, :Pass, :Nivell, '0.0.0.0', 0)"));
    // Levels cycle from 1 to 10 as 1 + i % 10.
    for (int i = 0; i < size.users; ++i)
        user.execute(users.tr(),
            { firstCode + i, QStringLiteral("Usuari %1").arg(firstCode + i), hash, 1 + i % 10 });
    users.finish();

    Batch diary(*att);
    fb::Statement &entry = att->prepare(QStringLiteral(
        "insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Nota\", \"Color\", \"Avis\") "
        "values (:Usuari, :Dia, :Hora, :Nota, :Color, :Avis)"));
    // Rows run from size.years years back to 30 days ahead of today.
    const QDate last = QDate::currentDate().addDays(30);
    const QDate first = QDate::currentDate().addYears(-size.years);
    QTime times[slotsPerDay];
    for (int s = 0; s < slotsPerDay; ++s)
        times[s] = QTime(8, 0).addSecs(s * 1800);
    const QString yes = QStringLiteral("S");
    const QString no = QStringLiteral("N");
    for (int i = 0; i < size.users; ++i) {
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            const int fill = day.dayOfWeek() > 5 ? 85 : 98; // sparser at weekends
            for (const QTime &hora : times) {
                // bounded(100) gives 0 to 99, so a slot is kept when below fill: 98 in 100 on
                // weekdays, 85 in 100 on days 6 and 7.
                if (int(rnd.bounded(100)) >= fill)
                    continue;
                // A braced list evaluates its items left to right, so the random calls come in a
                // fixed order: note, colour (nonzero one time in eight), then Avis ("S" one time
                // in twenty).
                entry.execute(diary.tr(),
                    { firstCode + i, day, hora, QString::fromUtf8(notes[rnd.bounded(10)]),
                        rnd.bounded(8) ? 0 : 0x000000FF, rnd.bounded(20) ? no : yes });
                diary.row();
            }
        }
    }
    diary.finish();

    Batch contacts(*att);
    fb::Statement &group
        = att->prepare(QStringLiteral("insert into \"GrupContactes\" (\"Codi\", \"Grup\") values "
                                      "(-1, :Grup) returning \"Codi\""));
    // Code 0 is a choice beside the twenty made groups, and the summary subtracts it from the
    // count.
    QList<int> groups { 0 };
    for (int g = 1; g <= 20; ++g) {
        // Codi -1 is passed and the stored code is read back from returning; names are
        // zero-padded, "Grup 01" to "Grup 20".
        auto cur
            = group.open(contacts.tr(), { QStringLiteral("Grup %1").arg(g, 2, 10, QChar(u'0')) });
        if (cur->next())
            groups << cur->value(0).toInt();
    }
    fb::Statement &contact = att->prepare(QStringLiteral(
        "insert into \"Contactes\" (\"Codi\", \"Nom\", \"Empresa\", CP, \"Poblacio\", \"Tel\", "
        "\"Correu\", \"Grup\", \"Usuari\") values (-1, :Nom, :Empresa, :CP, :Poblacio, :Tel, "
        ":Correu, :Grup, :Usuari)"));
    for (int c = 0; c < size.contacts; ++c) {
        const QString name = QStringLiteral("%1 %2 %3")
                                 .arg(QString::fromUtf8(names[rnd.bounded(12)]),
                                     QString::fromUtf8(surnames[rnd.bounded(12)]))
                                 .arg(c);
        // Four contacts in five get owner 0; the rest go to a random bulk user.
        const int owner = rnd.bounded(5) ? 0 : firstCode + int(rnd.bounded(size.users));
        // The postcode is 8000 + c % 900 padded to five digits, so c = 905 gives "08005".
        contact.execute(contacts.tr(),
            { name, QStringLiteral("Empresa %1").arg(c % 997),
                QStringLiteral("%1").arg(8000 + c % 900, 5, 10, QChar(u'0')),
                QString::fromUtf8(towns[rnd.bounded(6)]), QStringLiteral("93 %1").arg(1000000 + c),
                QStringLiteral("contacte%1@exemple.cat").arg(c),
                groups.at(rnd.bounded(int(groups.size()))), owner });
        contacts.row();
    }
    contacts.finish();

    return QStringLiteral("Bulk data in %1: %2 users, %3 diary rows, %4 contacts in %5 groups")
        .arg(database)
        .arg(size.users)
        .arg(diary.rows())
        .arg(contacts.rows())
        .arg(groups.size() - 1);
}

} // namespace vz::tool
