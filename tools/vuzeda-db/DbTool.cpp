/*
 * Holds the verbs that make, upgrade and prune a database and that prepare the shared account on a
 * server, plus attachAsOwner and makeDatabase, which the other verb files call. Each verb checks
 * its arguments first, then attaches or creates and returns a one-line summary; failures throw
 * ToolError or whatever the database layer throws. The owner's credentials come from ISC_USER,
 * SYSDBA when unset, and ISC_PASSWORD.
 */
#include "DbTool.h"

#include "data/Connexio.h"
#include "data/PasswordHash.h"
#include "data/diari/Historial.h"
#include "data/esquema/Ampliacions.h"
#include "data/fb/Schema.h"
#include "data/fb/SqlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vz::tool {

namespace {

// Only plain identifiers pass, since the name is later written into statement text.
void checkAccount(const QString &account)
{
    if (!fb::SqlText::isPlainIdentifier(account)) {
        throw ToolError(QStringLiteral("account \"%1\": use letters, digits and underscores, "
                                       "starting with a letter")
                            .arg(account));
    }
}

} // namespace

QString upgradeDatabase(const QString &database, const QString &account)
{
    checkAccount(account);
    // The attachment lives only for this statement; the account is passed upper-cased.
    afegirAmpliacions(*attachAsOwner(database), account.toUpper());
    return QStringLiteral("%1 has what this version adds to a database").arg(database);
}

QString pruneHistory(const QString &database, int days)
{
    auto att = attachAsOwner(database);
    // A database without the history tables is reported and left unchanged.
    if (!teHistorial(*att))
        return QStringLiteral("%1 keeps no history of changes yet (vuzeda-db upgrade adds it)")
            .arg(database);
    const int deleted = podarHistorial(*att, days);
    return QStringLiteral("%1: %2 versions older than %3 days deleted")
        .arg(database)
        .arg(deleted)
        .arg(days);
}

// With ISC_PASSWORD unset the password is empty.
std::unique_ptr<fb::Attachment> attachAsOwner(const QString &database)
{
    fb::ConnectParams p;
    p.database = database;
    p.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    p.password = qEnvironmentVariable("ISC_PASSWORD");
    return fb::Attachment::attach(p);
}

void makeDatabase(const QString &path, const QString &account, const QString &owner)
{
    // The script and the administrator password are got before the file is made, so a missing
    // schema file or a failed prompt leaves no file behind.
    const QString script
        = fb::Schema::load(QCoreApplication::applicationDirPath() + u'/' + fb::Schema::fileName());
    const QString hash = hashPassword(
        newPassword("VUZEDA_ADMIN_PASSWORD", QStringLiteral("the administrator \"admin\"")));

    fb::ConnectParams p;
    p.database = path;
    p.user = owner;
    // Created without a password, as the owner named by the caller.
    std::unique_ptr<fb::Attachment> att = fb::Attachment::create(p);
    try {
        crearEsquema(*att, script, account);
        auto tr = att->begin(false);
        // The first administrator gets code 1 and level 10.
        att->prepare(
               QStringLiteral(
                   "insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", "
                   "\"altres\") values (:Codi, :Nom, :Pass, :Nivell, :ip, :altres)"))
            .execute(*tr, { 1, QStringLiteral("admin"), hash, 10, QStringLiteral("0.0.0.0"), 0 });
        tr->commit();
    } catch (...) {
        // The attachment is released first so the engine no longer holds the file when it is
        // removed.
        att.reset();
        QFile::remove(path); // a half-made database is of no use
        throw;
    }
}

QString createDatabase(const QString &folder, const QString &account)
{
    checkAccount(account);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        throw ToolError(QStringLiteral("cannot make the folder %1").arg(folder));
    const QString path = QDir(folder).absoluteFilePath(Connexio::fileName());
    if (QFileInfo::exists(path))
        throw ToolError(QStringLiteral("%1 exists already and is left as it is").arg(path));
    makeDatabase(path, account, QStringLiteral("SYSDBA"));
    return QStringLiteral(
        "Created %1 for account %2 with administrator \"admin\" (code 1, level 10)")
        .arg(path, account);
}

QString setupServer(const QString &server, const QString &database, const QString &account)
{
    checkAccount(account);
    if (server.isEmpty())
        throw ToolError(QStringLiteral("give the server as HOST or HOST/PORT"));
    fb::ConnectParams p;
    // With no database named it attaches to security.db on that server, so "srv/3050" becomes
    // "srv/3050:security.db".
    p.database = server + u':' + (database.isEmpty() ? QStringLiteral("security.db") : database);
    p.user = qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA"));
    p.password = qEnvironmentVariable("ISC_PASSWORD");
    if (p.password.isEmpty())
        p.password = readSecret(QStringLiteral("Password of %1 on %2: ").arg(p.user, server));
    // given tells a set variable apart from the default, which the check below depends on; a
    // variable set to an empty value is refused.
    const bool given = qEnvironmentVariableIsSet("VUZEDA_DB_PASSWORD");
    const QString accountPassword
        = qEnvironmentVariable("VUZEDA_DB_PASSWORD", QStringLiteral("35"));
    if (accountPassword.isEmpty())
        throw ToolError(QStringLiteral("VUZEDA_DB_PASSWORD is empty"));

    auto att = fb::Attachment::attach(p);
    bool exists = false;
    {
        auto tr = att->begin(true);
        auto cur
            = att->prepare(QStringLiteral("select count(*) from sec$users where sec$user_name = ?"))
                  .open(*tr, { account.toUpper() });
        exists = cur->next() && cur->value(0).toInt() > 0;
    }
    // The default is well known: an account that has a password of its own keeps it.
    if (exists && !given) {
        throw ToolError(
            QStringLiteral("the account %1 exists already on %2 and keeps its password; "
                           "give a new one in VUZEDA_DB_PASSWORD to change it")
                .arg(account, server));
    }
    auto tr = att->begin(false);
    // User management takes no parameters: the name is checked, the password quoted.
    att->executeImmediate(*tr,
        QStringLiteral("%1 USER %2 PASSWORD %3")
            .arg(exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), account,
                fb::SqlText::quoted(accountPassword)));
    tr->commit();
    return QStringLiteral("Account %1 is ready on %2").arg(account, server);
}

} // namespace vz::tool
