/*
 * Converts a server database from one shared account to per-person server accounts, and later
 * retires that shared account. Both verbs first check the account name and that the database is
 * given as a server path, then attach as the owner through attachAsOwner. convertToAccounts runs
 * the schema additions, makes the login list's account when the server lacks it, makes accounts
 * for users who have none and gathers every one-time password into the summary it returns.
 * retireSharedAccount refuses while any user lacks an account, revokes every grant recorded for
 * the shared account and replaces its password, tagging the account so a repeat run returns early.
 */
#include "DbTool.h"

#include "data/ComptesPersonals.h"
#include "data/esquema/Ampliacions.h"
#include "data/fb/SqlText.h"

#include <QRegularExpression>

namespace vz::tool {

namespace {

// True when the text starts with a host of letters, digits, dots or hyphens, an optional /port, a
// colon and at least one more character: "srv/3050:/db/a.fdb" matches, "/db/a.fdb" does not.
bool onServer(const QString &database)
{
    // "host:/path" or "host/port:/path"; a plain path is the embedded engine's.
    static const QRegularExpression server(QStringLiteral("^[0-9A-Za-z.-]+(/[0-9]+)?:."));
    return server.match(database).hasMatch();
}

// The name is compared exactly as given, so retireSharedAccount upper-cases it before asking.
// begin(true) is used in these files for transactions that only read.
bool accountExists(fb::Attachment &att, const QString &account)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select count(*) from sec$users where sec$user_name = ?"))
                   .open(*tr, { account });
    // No row and a zero count both mean the account is absent.
    return cur->next() && cur->value(0).toInt() > 0;
}

// The shared account's name goes into statements; accounts are a server's.
void comprovarArguments(const QString &database, const QString &account)
{
    // Runs before any attachment, so a bad name fails without touching the database.
    if (!fb::SqlText::isPlainIdentifier(account))
        throw ToolError(QStringLiteral("account \"%1\": use letters, digits and underscores, "
                                       "starting with a letter")
                            .arg(account));
    if (!onServer(database))
        throw ToolError(QStringLiteral("per-person accounts are for a database on a server: give "
                                       "it as HOST[/PORT]:PATH"));
}

} // namespace

// Each step adds lines only when it changed something, so an empty list at the end means a repeat
// run with nothing to do.
QString convertToAccounts(const QString &database, const QString &account)
{
    comprovarArguments(database, account);
    auto att = attachAsOwner(database);
    // The schema additions come before any account is made; the shared name is upper-cased as the
    // server stores unquoted names.
    afegirAmpliacions(*att, account.toUpper());

    QStringList lines;
    const QString list = compteLlista();
    // On a later run the account exists and no password is made, so the summary never shows the
    // list account's password twice.
    if (!accountExists(*att, list)) {
        const QString password = clauProvisional();
        crearCompteServidor(*att, list, password);
        lines << QStringLiteral("Account %1 created for the login window's list of users; its "
                                "password is shown now only:")
                     .arg(list)
              << QStringLiteral("ClauLlista=") + password;
    }
    // One entry per account just made; each clau appears only in this summary.
    const QList<CompteCreat> made = crearComptesPersonals(*att);
    if (!made.isEmpty())
        lines << QStringLiteral("One-time passwords, shown now only; hand each to its person:");
    for (const CompteCreat &c : made)
        lines << QStringLiteral("  %1 (code %2): account %3, password %4")
                     .arg(c.nom)
                     .arg(c.codi)
                     .arg(c.compte, c.clau);
    // ajustarAdministradors contributes its own lines, possibly none.
    lines << ajustarAdministradors(*att);
    if (lines.isEmpty())
        lines << QStringLiteral("Every user of %1 has his account already; nothing changed")
                     .arg(database);
    return lines.join(u'\n');
}

namespace {

// The mark of a retired account, one of its tags on the server.
const QString kRetirat = QStringLiteral("VUZEDA_RETIRAT");

// Runs the query in its own read-only transaction and returns the first column of the first row,
// or a null QVariant when there is none; the cursor is released before the commit.
QVariant valor(fb::Attachment &att, const QString &sql, const QVariantList &params = {})
{
    auto tr = att.begin(true);
    auto cur = att.prepare(sql).open(*tr, params);
    const QVariant v = cur->next() ? cur->value(0) : QVariant();
    cur.reset();
    tr->commit();
    return v;
}

// Makes a delimited identifier by doubling inner double quotes: a"b becomes "a""b".
QString identificador(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

} // namespace

QString retireSharedAccount(const QString &database, const QString &account)
{
    comprovarArguments(database, account);
    const QString compte = account.toUpper();
    auto att = attachAsOwner(database);
    if (!accountExists(*att, compte))
        throw ToolError(QStringLiteral("the server has no account %1").arg(compte));
    // Retiring the account this attachment runs as is refused; trim drops the padding of
    // current_user.
    if (valor(*att, QStringLiteral("select trim(current_user) from rdb$database")).toString()
        == compte)
        throw ToolError(QStringLiteral("run it as SYSDBA, not as the account it retires"));
    // Counts users with no ComptesUsuaris row whose account also exists on the server, so a
    // mapping to an account deleted from the server still counts as missing.
    const int sense = valor(*att,
        QStringLiteral(R"(select count(*) from "Usuaris" u where not exists ()"
                       R"(select 1 from "ComptesUsuaris" c join sec$users s )"
                       R"(on s.sec$user_name = c."Compte" where c."Usuari" = u."Codi"))"))
                          .toInt();
    if (sense > 0)
        throw ToolError(QStringLiteral("%1 user(s) have no account of their own yet: run "
                                       "\"vuzeda-db accounts %2\" first")
                            .arg(sense)
                            .arg(database));
    // An account that already carries the tag returns before anything is revoked or changed, which
    // makes a second run harmless.
    if (valor(*att,
            QStringLiteral("select count(*) from sec$user_attributes "
                           "where sec$user_name = ? and sec$key = ?"),
            { compte, kRetirat })
            .toInt()
        > 0)
        return QStringLiteral("Account %1 was retired already; nothing changed").arg(compte);

    // Every right the account was granted here, whatever step granted it.
    QStringList revocacions;
    {
        // The REVOKE texts are built while reading and run afterwards in a separate writing
        // transaction.
        auto tr = att->begin(true);
        // distinct folds the per-privilege rows into one row per object and type, so each object
        // gets a single REVOKE.
        auto cur = att->prepare(
                          QStringLiteral("select distinct trim(rdb$relation_name), rdb$object_type "
                                         "from rdb$user_privileges "
                                         "where rdb$user = ? and rdb$user_type = 8"))
                       .open(*tr, { compte });
        while (cur->next()) {
            const QString objecte = identificador(cur->value(0).toString());
            // Each known type appends a template; any other type leaves through continue, so
            // nothing is appended and last() is not reached.
            switch (cur->value(1).toInt()) {
            case 0: // table or view
                revocacions << QStringLiteral("REVOKE ALL ON %1 FROM USER %2");
                break;
            case 5:
                revocacions << QStringLiteral("REVOKE EXECUTE ON PROCEDURE %1 FROM USER %2");
                break;
            case 7:
                revocacions << QStringLiteral("REVOKE USAGE ON EXCEPTION %1 FROM USER %2");
                break;
            case 13:
                // This template names the object alone, with no ON clause.
                revocacions << QStringLiteral("REVOKE %1 FROM USER %2");
                break;
            case 14:
                revocacions << QStringLiteral("REVOKE USAGE ON SEQUENCE %1 FROM USER %2");
                break;
            default:
                continue;
            }
            // Fills the template just appended with the quoted object name and the account.
            revocacions.last() = revocacions.last().arg(objecte, compte);
        }
        cur.reset();
        tr->commit();
    }
    {
        // All the revocations commit together.
        auto tr = att->begin(false);
        for (const QString &sql : std::as_const(revocacions))
            att->executeImmediate(*tr, sql);
        tr->commit();
    }
    // Nobody learns the new password: nothing stored anywhere opens the account any more.
    {
        auto tr = att->begin(false);
        // The password is two provisional passwords joined, and the tag is set in the same
        // statement, so the account is only marked once its password has changed.
        att->executeImmediate(*tr,
            QStringLiteral("ALTER USER %1 SET PASSWORD %2 USING PLUGIN Srp TAGS (%3 = '1')")
                .arg(compte, fb::SqlText::quoted(clauProvisional() + clauProvisional()), kRetirat));
        tr->commit();
    }
    // The count is the number of REVOKE statements that ran.
    return QStringLiteral("Account %1 retired: %2 grant(s) revoked, its password replaced by one "
                          "nobody was shown. ClauBD opens nothing now: a desktop drops it from its "
                          "settings when it finds the database converted (or delete the line).")
        .arg(compte)
        .arg(revocacions.size());
}

} // namespace vz::tool
