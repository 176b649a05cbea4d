/*
 * Derives server account names from users' names and codes, and creates, changes and removes those
 * accounts either through the services interface or with SQL on a SYSDBA attachment. A name is
 * cleaned to upper-case letters, digits and single underscores, prefixed, and cut to the server's
 * limit, with a code suffix added when it is taken. esNomCompte is checked before any name is
 * written into SQL text. crearComptesPersonals and ajustarAdministradors bring the server's
 * accounts in line with the "Usuaris" and "ComptesUsuaris" tables.
 */
#include "data/ComptesPersonals.h"

#include "data/fb/FbDatabase.h"
#include "data/fb/SqlText.h"

#include <QRandomGenerator>

namespace vz {

namespace {

const QString kPrefix = QStringLiteral("VZ_");
constexpr int kLlargada = 31; // the server's longest user name

// Letters that lose nothing readable when written without the accent but do not come apart
// into letter and accent.
QString senseDiacritic(QChar c)
{
    switch (c.unicode()) {
    case 0x00DF:
        return QStringLiteral("SS"); // ß
    case 0x00C6:
    case 0x00E6:
        return QStringLiteral("AE");
    case 0x0152:
    case 0x0153:
        return QStringLiteral("OE");
    case 0x00D8:
    case 0x00F8:
        return QStringLiteral("O");
    case 0x00D0:
    case 0x00F0:
    case 0x0110:
    case 0x0111:
        return QStringLiteral("D");
    case 0x0141:
    case 0x0142:
        return QStringLiteral("L");
    case 0x00DE:
    case 0x00FE:
        return QStringLiteral("TH");
    default:
        return QString();
    }
}

// "A-Z0-9" and single "_" between words, nothing at either end.
QString netejar(const QString &nom)
{
    QString out;
    // KD decomposition splits an accented letter into its base letter and a mark, and the mark is
    // then dropped. For example, "Núria Pérez" becomes "NURIA_PEREZ".
    for (QChar c : nom.normalized(QString::NormalizationForm_KD)) {
        if (c.category() == QChar::Mark_NonSpacing || c.unicode() == 0x00B7) // accents, l·l
            continue;
        const QChar u = c.toUpper();
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')) {
            out += u;
            continue;
        }
        // The original character is looked up, so both the upper-case and lower-case forms listed
        // are mapped.
        const QString lletres = senseDiacritic(c);
        if (!lletres.isEmpty()) {
            out += lletres;
        } else if (!out.endsWith(u'_')) {
            out += u'_';
        }
    }
    while (out.startsWith(u'_'))
        out.remove(0, 1);
    while (out.endsWith(u'_'))
        out.chop(1);
    return out;
}

QString codiEnNom(int codi)
{
    // A negative code becomes "M" plus its magnitude, for example -7 gives "M7"; widening to
    // qint64 keeps the negation of the smallest int in range.
    return codi < 0 ? QStringLiteral("M") + QString::number(-qint64(codi)) : QString::number(codi);
}

// `base` cut so that `cua` fits after it.
QString ambCua(const QString &base, const QString &cua)
{
    // Trailing underscores of the cut base are stripped, so no double underscore stands before
    // `cua`; with a 3-character `cua`, the base keeps at most 28 characters.
    QString cap = base.left(kLlargada - cua.size());
    while (cap.endsWith(u'_'))
        cap.chop(1);
    return cap + cua;
}

} // namespace

QString nomCompte(const QString &nom, int codi)
{
    const QString net = netejar(nom);
    if (net.isEmpty())
        return kPrefix + codiEnNom(codi);
    // An empty tail only cuts the name to the server's limit and trims any trailing underscore.
    return ambCua(kPrefix + net, QString());
}

QString nomCompteLliure(const QString &nom, int codi, const QSet<QString> &ocupats)
{
    const QString primer = nomCompte(nom, codi);
    if (!ocupats.contains(primer))
        return primer;
    // The candidates run "_code", then "_code_2", "_code_3" and so on; for code 12 that is "_12",
    // then "_12_2". A candidate equal to the taken name is skipped.
    QString cua = u'_' + codiEnNom(codi);
    for (int n = 2;; ++n) {
        const QString prova = ambCua(primer, cua);
        if (prova != primer && !ocupats.contains(prova))
            return prova;
        cua = u'_' + codiEnNom(codi) + u'_' + QString::number(n);
    }
}

bool esNomCompte(const QString &compte)
{
    // On top of a plain identifier, lower-case letters are refused, so only upper-case names pass;
    // such a name can be written unquoted into user-management SQL.
    if (!fb::SqlText::isPlainIdentifier(compte))
        return false;
    for (QChar c : compte) {
        if (c >= u'a' && c <= u'z')
            return false;
    }
    return true;
}

QString clauProvisional()
{
    // Each of the 16 characters is drawn from the alphabet with the system generator; the minus
    // one leaves out the terminating null.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString clau;
    for (int i = 0; i < 16; ++i)
        clau
            += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return clau;
}

namespace {

// User management takes no parameters: the name is checked, the password quoted.
QString sqlCrearCompte(const QString &compte, const QString &clau)
{
    if (!esNomCompte(compte))
        throw fb::DbError(
            QStringLiteral("\"%1\" is no account name this program makes; correct it in "
                           "\"ComptesUsuaris\"")
                .arg(compte),
            0, 0);
    // The checked name goes into the text as it stands, while the password goes through
    // SqlText::quoted.
    return QStringLiteral("CREATE USER %1 PASSWORD %2 USING PLUGIN Srp")
        .arg(compte, fb::SqlText::quoted(clau));
}

} // namespace

void crearCompteServidor(fb::Attachment &att, const QString &compte, const QString &clau)
{
    const QString sql = sqlCrearCompte(compte, clau);
    auto tr = att.begin(false);
    att.executeImmediate(*tr, sql);
    tr->commit();
}

namespace {

void comprovar(const QString &compte)
{
    if (!esNomCompte(compte))
        throw fb::DbError(
            QStringLiteral("\"%1\" is no account name this program makes").arg(compte), 0, 0);
}

} // namespace

QString crearCompte(const fb::ServiceParams &admin, const QString &nom, int codi,
    const QString &clau, bool administrador, const QSet<QString> &ocupats)
{
    // The server's list is not the administrator's to read: a name taken is seen when the
    // server refuses it, and the next of the series is tried.
    constexpr int kIntents = 5;
    QSet<QString> provats = ocupats;
    for (int intent = 1;; ++intent) {
        // Each refused name joins `provats`, so the next attempt takes the next candidate of the
        // series.
        const QString compte = nomCompteLliure(nom, codi, provats);
        comprovar(compte);
        try {
            fb::services::addUser(admin, compte, clau, administrador);
            return compte;
        } catch (const fb::DbError &e) {
            // Missing rights, refused access and network errors are thrown at once; any other
            // error is treated as a taken name, for up to five attempts.
            if (e.isRightMissing() || e.isAccessRefused() || e.isNetworkError()
                || intent == kIntents)
                throw;
        }
        provats.insert(compte);
    }
}

void canviarClauCompte(const fb::ServiceParams &admin, const QString &compte, const QString &clau)
{
    comprovar(compte);
    if (clau.isEmpty())
        throw fb::DbError(QStringLiteral("an account's password cannot be empty"), 0, 0);
    fb::services::modifyUser(admin, compte, clau);
}

void ferAdministrador(const fb::ServiceParams &admin, const QString &compte, bool administrador)
{
    comprovar(compte);
    fb::services::setUserAdmin(admin, compte, administrador);
}

void eliminarCompte(const fb::ServiceParams &admin, const QString &compte)
{
    comprovar(compte);
    fb::services::deleteUser(admin, compte);
}

QList<CompteCreat> crearComptesPersonals(fb::Attachment &sysdba)
{
    struct Usuari
    {
        int codi;
        QString nom;
        QString compte; // empty when he has none yet
        bool administrador;
    };
    QList<Usuari> usuaris;
    QSet<QString> alServidor;
    QSet<QString> ocupats;
    {
        auto tr = sysdba.begin(true);
        auto cur = sysdba
                       .prepare(QStringLiteral(
                           "select u.\"Codi\", u.\"Nom\", c.\"Compte\", u.\"Nivell\" "
                           "from \"Usuaris\" u "
                           "left join \"ComptesUsuaris\" c on c.\"Usuari\" = u.\"Codi\" "
                           "order by u.\"Codi\""))
                       .open(*tr);
        while (cur->next()) {
            usuaris.append({ cur->value(0).toInt(), cur->value(1).toString(),
                cur->value(2).toString().trimmed(), cur->value(3).toInt() == 10 });
            if (!usuaris.last().compte.isEmpty())
                ocupats.insert(usuaris.last().compte);
        }
        auto comptes
            = sysdba.prepare(QStringLiteral("select trim(sec$user_name) from sec$users")).open(*tr);
        while (comptes->next())
            alServidor.insert(comptes->value(0).toString().toUpper());
        tr->commit();
    }
    // Accounts on the server count as taken even when no user row names them.
    ocupats.unite(alServidor);

    QList<CompteCreat> creats;
    for (const Usuari &u : usuaris) {
        // A user is skipped only when his stored account exists on the server.
        if (!u.compte.isEmpty() && alServidor.contains(u.compte))
            continue;
        CompteCreat c;
        c.codi = u.codi;
        c.nom = u.nom;
        // A stored name whose account went missing gets it back; the name stays his.
        c.compte = u.compte.isEmpty() ? nomCompteLliure(u.nom, u.codi, ocupats) : u.compte;
        c.clau = clauProvisional();
        QString sql = sqlCrearCompte(c.compte, c.clau);
        if (u.administrador)
            sql += QStringLiteral(" GRANT ADMIN ROLE"); // he manages the others' accounts
        // Marked, so that the person's first login asks him for a password of his own.
        sql += QStringLiteral(" TAGS (%1 = 'S')").arg(etiquetaClauProvisional());
        // Each account is created together with its "ComptesUsuaris" row in one transaction; an
        // error propagates, and the accounts committed before it stay.
        auto tr = sysdba.begin(false);
        sysdba.executeImmediate(*tr, sql);
        if (u.compte.isEmpty()) {
            sysdba
                .prepare(QStringLiteral(
                    "insert into \"ComptesUsuaris\" (\"Usuari\", \"Compte\") values (?, ?)"))
                .execute(*tr, { c.codi, c.compte });
        }
        tr->commit();
        // Marking the name taken keeps a later user in this loop from getting the same name.
        ocupats.insert(c.compte);
        creats.append(c);
    }
    return creats;
}

QStringList ajustarAdministradors(fb::Attachment &sysdba)
{
    QList<std::pair<QString, bool>> canvis;
    {
        auto tr = sysdba.begin(true);
        // Only accounts whose admin flag differs from whether their user is at level 10 are
        // selected, and a null flag counts as false.
        auto cur
            = sysdba
                  .prepare(QStringLiteral(
                      "select c.\"Compte\", u.\"Nivell\" = 10 from \"ComptesUsuaris\" c "
                      "join \"Usuaris\" u on u.\"Codi\" = c.\"Usuari\" "
                      "join sec$users s on s.sec$user_name = c.\"Compte\" "
                      "where (u.\"Nivell\" = 10) is distinct from coalesce(s.sec$admin, false)"))
                  .open(*tr);
        while (cur->next())
            canvis.append({ cur->value(0).toString().trimmed(), cur->value(1).toBool() });
        tr->commit();
    }
    QStringList linies;
    for (const auto &[compte, administrador] : canvis) {
        // The name is checked before it is written into the ALTER USER text.
        comprovar(compte);
        auto tr = sysdba.begin(false);
        sysdba.executeImmediate(*tr,
            QStringLiteral("ALTER USER %1 %2 ADMIN ROLE")
                .arg(compte, administrador ? QStringLiteral("GRANT") : QStringLiteral("REVOKE")));
        tr->commit();
        linies << (administrador
                ? QStringLiteral("%1 may now manage accounts (level 10)").arg(compte)
                : QStringLiteral("%1 may no longer manage accounts (not level 10)").arg(compte));
    }
    return linies;
}

} // namespace vz
