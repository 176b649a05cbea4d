/*
 * Fills an empty database with a small, readable demo: five named users besides code 1, diary
 * entries and day comments for each user on weekdays within fifteen days of today, five contact
 * groups and forty contacts. Everything runs in one writing transaction that commits only at the
 * end. A fixed seed drives every choice through pick and bounded, so only the date changes the
 * outcome between runs. Users are written with update or insert, so the refusal rests on Diari and
 * Contactes being empty, not on Usuaris.
 */
#include "DbTool.h"

#include "data/PasswordHash.h"

#include <QDate>
#include <QRandomGenerator>
#include <QStringList>
#include <QTime>

namespace vz::tool {

namespace {

// One row of Usuaris: code, name, level and the altres column.
struct DemoUser
{
    int codi;
    const char *nom;
    int nivell;
    int altres;
};

// Codes 2 to 6; code 1 is left to the administrator that makeDatabase writes.
const DemoUser users[] = {
    { 2, "Marta", 10, 10 },
    { 3, "Jordi", 9, 5 },
    { 4, "Núria", 5, 0 },
    { 5, "Pere", 3, 0 },
    { 6, "Laia", 1, 0 },
};

const char *const notes[] = {
    "Reunió de departament",
    "Trucar al gestor",
    "Visita: Construccions Puig",
    "Revisar el pressupost",
    "Enviar les factures del mes",
    "Dinar amb el proveïdor",
    "Entrevista a un candidat",
    "Preparar l'informe trimestral",
    "Curs de formació",
    "Videoconferència amb Girona",
    "Signar contractes",
    "Revisió de comandes",
    "Passar pel banc",
    "Tancament de caixa",
    "Presentació al client",
    "Inventari del magatzem",
    "Cita amb l'assessor fiscal",
    "Repàs de l'agenda setmanal",
    "Enviar pressupost a Vic",
    "Manteniment de la impressora",
};

const char *const comments[] = {
    "Portar la documentació",
    "Recordar el lliurament de divendres",
    "Confirmar l'hora",
    "Demanar cita al metge",
    "Pagar la quota",
    "Fer còpia de seguretat",
};

const char *const firstNames[] = { "Anna", "Joan", "Montse", "Xavier", "Mercè", "Albert", "Roser",
    "Ferran", "Carme", "Oriol", "Glòria", "Sergi", "Teresa", "Quim" };
const char *const surnames[] = { "Puig", "Vila", "Ferrer", "Soler", "Roca", "Serra", "Font",
    "Casals", "Pujol", "Riera", "Bosch", "Camps", "Vidal", "Mas" };
const char *const companies[]
    = { "Construccions Puig", "Gestoria Vila", "Impremta Ferrer", "Transports Roca",
          "Papereria La Plana", "Assessoria Font", "Informàtica Serra", "Fusteria Casals" };
const char *const positions[] = { "Gerent", "Comptable", "Comercial", "Secretària", "Tècnic",
    "Cap de compres", "Administratiu" };
// Each town's postcode and the phone prefix that starts its numbers.
const struct
{
    const char *town;
    const char *cp;
    const char *phone;
} towns[] = { { "Barcelona", "08001", "93" }, { "Girona", "17001", "972" },
    { "Lleida", "25001", "973" }, { "Tarragona", "43001", "977" }, { "Vic", "08500", "93" },
    { "Manresa", "08240", "93" }, { "Reus", "43201", "977" } };
const char *const streets[] = { "C/ Major", "Av. Catalunya", "Pl. de la Vila", "C/ Nou",
    "Rbla. del Carme", "C/ de l'Església" };
const char *const groups[]
    = { "Clients", "Proveïdors", "Administració", "Personal", "Col·laboradors" };
const quint32 colours[] = { 0x000000FF, 0x00008000, 0x00FF0000, 0x0000A5FF, 0x00800080 };

// Picks a uniform element; N comes from the array type, so lists can grow without changing
// callers.
template <typename T, size_t N> const T &pick(QRandomGenerator &rnd, const T (&list)[N])
{
    return list[rnd.bounded(int(N))];
}

// Lower-cases and maps accented letters through from and to by position; the last three characters
// of from (middle dot, apostrophe, space) fall past the end of to and are dropped, so "Informàtica
// Serra" gives "informaticaserra".
QString ascii(QString s)
{
    const QString from = QStringLiteral("àáèéíïòóúüçñ·' ");
    const QString to = QStringLiteral("aaeeiioouucn");
    QString out;
    for (QChar c : s.toLower()) {
        const qsizetype i = from.indexOf(c);
        if (i < 0)
            out += c;
        else if (i < to.size())
            out += to.at(i);
    }
    return out;
}

// Pads the prefix with random digits to nine and groups them 3-3-3: "972" gives "972 xxx xxx", and
// "6" gives a mobile number.
QString phone(QRandomGenerator &rnd, const char *prefix)
{
    QString digits = QLatin1String(prefix);
    while (digits.size() < 9)
        digits += QChar(u'0' + rnd.bounded(10));
    return digits.left(3) + u' ' + digits.mid(3, 3) + u' ' + digits.mid(6);
}

// Uses the caller's transaction and returns 0 when there is no row.
int scalar(fb::Attachment &att, fb::Transaction &tr, const QString &sql)
{
    auto cur = att.prepare(sql).open(tr);
    return cur->next() ? cur->value(0).toInt() : 0;
}

} // namespace

QString fillDemo(const QString &database)
{
    auto att = attachAsOwner(database);
    auto tr = att->begin(false);
    // Refused when either table holds any row.
    if (scalar(*att, *tr, QStringLiteral("select count(*) from \"Diari\""))
            + scalar(*att, *tr, QStringLiteral("select count(*) from \"Contactes\""))
        > 0) {
        throw ToolError(QStringLiteral("%1 already holds diary rows or contacts").arg(database));
    }
    QRandomGenerator rnd(20240301);
    const QString hash
        = hashPassword(qEnvironmentVariable("VUZEDA_DEMO_PASSWORD", QStringLiteral("demo")));

    // matching on Codi overwrites a user already holding one of these codes instead of failing.
    fb::Statement &user = att->prepare(QStringLiteral(
        "update or insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", "
        "\"altres\") "
        "values (:Codi, :Nom, :Pass, :Nivell, '0.0.0.0', :altres) matching (\"Codi\")"));
    // Code 1 is in the list so the administrator gets diary rows too; the summary leaves it out of
    // the user count.
    QList<int> codes { 1 };
    for (const DemoUser &u : users) {
        user.execute(*tr, { u.codi, QString::fromUtf8(u.nom), hash, u.nivell, u.altres });
        codes << u.codi;
    }

    fb::Statement &diary = att->prepare(QStringLiteral(
        "insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Nota\", \"Color\", \"Avis\") "
        "values (:Usuari, :Dia, :Hora, :Nota, :Color, :Avis)"));
    fb::Statement &comment = att->prepare(QStringLiteral(
        "insert into \"Cometaris\" (\"Usuari\", \"Dia\", \"Com1\", \"Com2\", \"Avis1\", \"Avis2\") "
        "values (:Usuari, :Dia, :Com1, :Com2, :Avis1, :Avis2)"));
    const QDate today = QDate::currentDate();
    int diaryRows = 0;
    int commentRows = 0;
    for (int code : codes) {
        // 31 days centred on today, with Saturdays and Sundays skipped.
        for (QDate day = today.addDays(-15); day <= today.addDays(15); day = day.addDays(1)) {
            if (day.dayOfWeek() > 5)
                continue;
            QList<int> picked; // half hours from 08:30 to 16:00
            // Draws until it holds 3 to 6 distinct slots out of 16; duplicate draws are thrown
            // away.
            for (int n = 3 + rnd.bounded(4); picked.size() < n;) {
                const int s = rnd.bounded(16);
                if (!picked.contains(s))
                    picked << s;
            }
            for (int s : picked) {
                const QTime hora = QTime(8, 30).addSecs(s * 1800);
                // Six rows in ten get colour 0; the rest take one of the listed colours.
                const int colour = rnd.bounded(10) < 6 ? 0 : int(pick(rnd, colours));
                const QString avis
                    = rnd.bounded(100) < 15 ? QStringLiteral("S") : QStringLiteral("N");
                diary.execute(
                    *tr, { code, day, hora, QString::fromUtf8(pick(rnd, notes)), colour, avis });
                ++diaryRows;
            }
            // Four days in ten get a comment row; when only one comment is given, Com2 and Avis2
            // are null.
            if (rnd.bounded(100) < 40) {
                const bool two = rnd.bounded(2);
                comment.execute(*tr,
                    { code, day, QString::fromUtf8(pick(rnd, comments)),
                        two ? QVariant(QString::fromUtf8(pick(rnd, comments))) : QVariant(),
                        rnd.bounded(5) ? QStringLiteral("N") : QStringLiteral("S"),
                        two ? QVariant(QStringLiteral("N")) : QVariant() });
                ++commentRows;
            }
        }
    }

    fb::Statement &group
        = att->prepare(QStringLiteral("insert into \"GrupContactes\" (\"Codi\", \"Grup\") values "
                                      "(-1, :Grup) returning \"Codi\""));
    // Code 0 is a choice beside the made groups and is left out of the reported count.
    QList<int> groupCodes { 0 };
    for (const char *g : groups) {
        auto cur = group.open(*tr, { QString::fromUtf8(g) });
        if (cur->next())
            groupCodes << cur->value(0).toInt();
    }

    fb::Statement &contact = att->prepare(QStringLiteral(
        "insert into \"Contactes\" (\"Codi\", \"Nom\", \"Alies\", \"Empresa\", \"Carrec\", "
        "\"Adreca\", "
        "CP, \"Poblacio\", \"Tel\", \"Fax\", \"Mob\", \"TelCasa\", \"Correu\", \"Web\", \"Grup\", "
        "\"Usuari\") "
        "values (-1, :Nom, :Alies, :Empresa, :Carrec, :Adreca, :CP, :Poblacio, :Tel, :Fax, :Mob, "
        ":TelCasa, :Correu, :Web, :Grup, :Usuari)"));
    const int contacts = 40;
    for (int i = 0; i < contacts; ++i) {
        const QString first = QString::fromUtf8(pick(rnd, firstNames));
        const QString name = first + u' ' + QString::fromUtf8(pick(rnd, surnames));
        const QString company = QString::fromUtf8(pick(rnd, companies));
        const auto &t = pick(rnd, towns);
        const QString domain = ascii(company) + QStringLiteral(".cat");
        // The last eight contacts, i from 32 to 39, get a home phone and an owner; i = 32 gives
        // codes.at(1 + 32 % 5) = codes.at(3), code 4, and index 0 is never reached, so the
        // administrator owns none.
        const bool personal = i >= 32;
        // The alias is set one time in three and the fax one time in two; the mobile always uses
        // prefix 6.
        contact.execute(*tr,
            { name, rnd.bounded(3) ? QVariant() : QVariant(first), company,
                QString::fromUtf8(pick(rnd, positions)),
                QStringLiteral("%1, %2")
                    .arg(QString::fromUtf8(pick(rnd, streets)))
                    .arg(1 + rnd.bounded(120)),
                QString::fromLatin1(t.cp), QString::fromUtf8(t.town), phone(rnd, t.phone),
                rnd.bounded(2) ? QVariant(phone(rnd, t.phone)) : QVariant(), phone(rnd, "6"),
                personal ? QVariant(phone(rnd, t.phone)) : QVariant(), ascii(first) + u'@' + domain,
                QStringLiteral("www.") + domain, groupCodes.at(rnd.bounded(int(groupCodes.size()))),
                personal ? codes.at(1 + i % (codes.size() - 1)) : 0 });
    }
    // The single commit makes every row of this run visible at once.
    tr->commit();
    return QStringLiteral("Demo data in %1: %2 users, %3 diary rows, %4 comment days, %5 groups, "
                          "%6 contacts")
        .arg(database)
        .arg(codes.size() - 1)
        .arg(diaryRows)
        .arg(commentRows)
        .arg(groupCodes.size() - 1)
        .arg(contacts);
}

} // namespace vz::tool
