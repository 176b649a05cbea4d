#include "DbTool.h"

#include "core/Ajustos.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/esquema/Ampliacions.h"
#include "data/fb/FbServices.h"
#include "data/fb/Schema.h"
#include "data/fb/SqlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vz::tool {

namespace {

const QString kMovedSuffix = QStringLiteral(".moved-to-server");

QString randomPassword()
{
    // Letters and digits only: it is typed into settings and read aloud over the phone.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString pw;
    for (int i = 0; i < 20; ++i)
        pw += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return pw;
}

bool accountExists(fb::Attachment &att, const QString &account)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select count(*) from sec$users where sec$user_name = ?"))
                   .open(*tr, { account.toUpper() });
    return cur->next() && cur->value(0).toInt() > 0;
}

// The program's restore through the server makes the new database under a temporary name
// before it replaces the old one, which takes this right.
bool mayCreateDatabases(fb::Attachment &att, const QString &account)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select count(*) from sec$db_creators "
                                          "where sec$user = ? and sec$user_type = 8"))
                   .open(*tr, { account.toUpper() });
    return cur->next() && cur->value(0).toInt() > 0;
}

// The well-known default password of the program's account still opens it.
bool keepsDefaultPassword(const QString &database, const QString &account)
{
    fb::ConnectParams p;
    p.database = database;
    p.user = account;
    p.password = QStringLiteral("35");
    p.noDatabaseTriggers = true; // the account owns the database
    try {
        fb::Attachment::attach(p);
        return true;
    } catch (const fb::DbError &) {
        return false;
    }
}

// The server runs as the owner of its data folder: a file made there by root is handed over,
// readable by the server alone.
void handToServer(const QString &folder, const QString &path)
{
    struct stat dir
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        throw ToolError(QStringLiteral("cannot read the owner of %1").arg(folder));
    const QByteArray file = QFile::encodeName(path);
    if (::geteuid() == 0 && ::chown(file.constData(), dir.st_uid, dir.st_gid) != 0)
        throw ToolError(QStringLiteral("cannot hand %1 to the server's user").arg(path));
    ::chmod(file.constData(), 0660);
}

// What in a database can run code or reach files: its triggers, procedures, functions,
// packages (each with a digest of its text) and external tables.
QHash<QString, QString> runnableObjects(fb::Attachment &att)
{
    static const QString sql = QStringLiteral(
        "select 'trigger ' || trim(rdb$trigger_name), "
        "  cast(hash(rdb$trigger_source) as bigint), rdb$trigger_type "
        "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'procedure ' || trim(rdb$procedure_name), "
        "  cast(hash(rdb$procedure_source) as bigint), 0 "
        "from rdb$procedures where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'function ' || trim(rdb$function_name), "
        "  cast(hash(coalesce(rdb$function_source, '') || coalesce(rdb$module_name, '') "
        "    || coalesce(rdb$entrypoint, '') || coalesce(rdb$engine_name, '')) as bigint), 0 "
        "from rdb$functions where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'package ' || trim(rdb$package_name), "
        "  cast(hash(coalesce(rdb$package_header_source, '') || coalesce(rdb$package_body_source, "
        "'')) as bigint), 0 "
        "from rdb$packages where coalesce(rdb$system_flag, 0) = 0 "
        "union all select 'external table ' || trim(rdb$relation_name), "
        "  cast(hash(rdb$external_file) as bigint), 0 "
        "from rdb$relations where rdb$external_file is not null");
    QHash<QString, QString> objects;
    auto tr = att.begin(true);
    auto cur = att.prepare(sql).open(*tr);
    while (cur->next())
        objects.insert(
            cur->value(0).toString(), cur->value(1).toString() + u'/' + cur->value(2).toString());
    return objects;
}

// The objects of `database` that a database made by this version's schema does not have, or
// has with another text. Read with the database's own triggers off.
QStringList foreignObjects(const QString &database, const QString &account)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw ToolError(
            QStringLiteral("cannot make a temporary folder: %1").arg(dir.errorString()));
    QHash<QString, QString> known;
    {
        fb::ConnectParams p;
        p.database = dir.filePath(Connexio::fileName());
        p.user = QStringLiteral("SYSDBA");
        auto reference = fb::Attachment::create(p);
        crearEsquema(*reference,
            fb::Schema::load(
                QCoreApplication::applicationDirPath() + u'/' + fb::Schema::fileName()),
            account);
        known = runnableObjects(*reference);
        reference->dropDatabase();
    }
    fb::ConnectParams p;
    p.database = database;
    p.user = QStringLiteral("SYSDBA");
    p.noDatabaseTriggers = true;
    auto att = fb::Attachment::attach(p);
    const QHash<QString, QString> found = runnableObjects(*att);
    QStringList foreign;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (known.value(it.key()) != it.value())
            foreign << it.key();
    }
    foreign.sort();
    return foreign;
}

// A logical backup of `from` with this computer's engine, restored as `owner` into `to`: the
// data comes along and the account becomes the owner, so that it may take backups itself.
void moveDatabase(const QString &from, const QString &to, const QString &owner)
{
    QTemporaryFile backup(
        QDir(QFileInfo(to).absolutePath()).filePath(QStringLiteral("move-XXXXXX.fbk")));
    if (!backup.open())
        throw ToolError(QStringLiteral("cannot write in %1").arg(QFileInfo(to).absolutePath()));
    const fb::ServiceParams local { QString(), QStringLiteral("SYSDBA"), QString() };
    // Its own triggers never run with SYSDBA's or the owner's rights here.
    fb::services::backupStream(
        local, from,
        [&backup](const QByteArray &piece) {
            if (backup.write(piece) != piece.size())
                throw ToolError(QStringLiteral("cannot write the copy of the database: %1")
                                    .arg(backup.errorString()));
        },
        true);
    if (!backup.flush() || !backup.seek(0))
        throw ToolError(QStringLiteral("cannot read back the copy of the database"));
    const fb::ServiceParams asOwner { QString(), owner, QString() };
    try {
        // The service takes the switch for database triggers on backups only.
        fb::services::restoreStream(asOwner, to, [&backup](int n) { return backup.read(n); });
    } catch (...) {
        QFile::remove(to);
        throw;
    }
}

} // namespace

QString setupOffice(const OfficeServer &office)
{
    const QString account = office.account.toUpper();
    if (!fb::SqlText::isPlainIdentifier(account))
        throw ToolError(QStringLiteral("account \"%1\": use letters, digits and underscores, "
                                       "starting with a letter")
                            .arg(office.account));
    if (office.server.isEmpty())
        throw ToolError(QStringLiteral("give the server as HOST or HOST/PORT"));
    if (!QDir::isAbsolutePath(office.folder) || !QFileInfo(office.folder).isDir())
        throw ToolError(QStringLiteral("the folder %1 is missing").arg(office.folder));
    const QString path = QDir(office.folder).absoluteFilePath(Connexio::fileName());
    const bool databaseThere = QFileInfo::exists(path);
    const bool moving = !office.move.isEmpty() && QFileInfo::exists(office.move);
    if (!office.move.isEmpty() && !moving && !QFileInfo::exists(office.move + kMovedSuffix))
        throw ToolError(QStringLiteral("%1 is missing").arg(office.move));
    if (databaseThere && moving) {
        throw ToolError(
            QStringLiteral("the server has its database %1 already; %2 is left as it is")
                .arg(path, office.move));
    }

    QStringList lines;
    if (databaseThere) {
        lines << QStringLiteral("Database %1 exists already and is left as it is").arg(path);
    } else if (moving) {
        // Any member of the program's group could have added code to the file, which would
        // run as SYSDBA or as the account on the server.
        const QStringList foreign = foreignObjects(office.move, account);
        if (!foreign.isEmpty() && !office.allowForeignObjects) {
            throw ToolError(QStringLiteral(
                "%1 holds what the program's database never has: %2. Nothing was "
                "moved; look at them (isql-fb, show triggers), drop them, or move it "
                "as it is with --allow-foreign-objects")
                                .arg(office.move, foreign.join(QStringLiteral(", "))));
        }
        if (!foreign.isEmpty())
            lines << QStringLiteral("Warning: moved with what the program's database never has: %1")
                         .arg(foreign.join(QStringLiteral(", ")));
        moveDatabase(office.move, path, account);
        handToServer(office.folder, path);
        // The old file stays, renamed, so that no desktop goes on writing to it unawares.
        if (!QFile::rename(office.move, office.move + kMovedSuffix))
            lines << QStringLiteral(
                "Warning: %1 could not be renamed; no desktop may use it any more")
                         .arg(office.move);
        lines << QStringLiteral("Database %1 moved to %2, owned by %3")
                     .arg(office.move, path, account);
    } else {
        // Made by this computer's engine under the account's name, which it may not know yet.
        makeDatabase(path, account, account);
        handToServer(office.folder, path);
        lines << QStringLiteral("Database %1 created, owned by %2, with administrator \"admin\"")
                     .arg(path, account);
    }

    // Users are managed through the diary's own database: Debian's server refuses remote
    // attachments to its security database.
    const QString database = office.server + u':' + path;
    fb::ConnectParams p;
    p.database = database;
    p.user = QStringLiteral("SYSDBA");
    p.password = qEnvironmentVariable("ISC_PASSWORD");
    p.noDatabaseTriggers = true;
    if (p.password.isEmpty())
        p.password = readSecret(QStringLiteral("Password of SYSDBA on %1: ").arg(office.server));
    auto sysdba = fb::Attachment::attach(p);
    const bool exists = accountExists(*sysdba, account);
    if (exists && !keepsDefaultPassword(database, account)) {
        lines << QStringLiteral("Account %1 exists already; its password is left as it is")
                     .arg(account);
    } else {
        const QString password = randomPassword();
        auto tr = sysdba->begin(false);
        // User management takes no parameters: the name is checked, the password quoted.
        sysdba->executeImmediate(*tr,
            QStringLiteral("%1 USER %2 PASSWORD %3")
                .arg(exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE"), account,
                    fb::SqlText::quoted(password)));
        tr->commit();
        lines << QStringLiteral("Account %1 %2; its password is shown now only, keep it:")
                     .arg(account,
                         exists
                             ? QStringLiteral("had the well-known default password, now a new one")
                             : QStringLiteral("created"))
              << QStringLiteral("ClauBD=") + password;
    }
    if (!mayCreateDatabases(*sysdba, account)) {
        auto tr = sysdba->begin(false);
        sysdba->executeImmediate(
            *tr, QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(account));
        tr->commit();
        lines << QStringLiteral(
            "Account %1 may now create databases (the program's restore needs it)")
                     .arg(account);
    }
    return lines.join(u'\n');
}

QString storeAccountPassword(const QString &account)
{
    if (!fb::SqlText::isPlainIdentifier(account))
        throw ToolError(QStringLiteral("account \"%1\": use letters, digits and underscores, "
                                       "starting with a letter")
                            .arg(account));
    const QString folder = dirAplicacio();
    const QString ini = fitxerAjustos(folder);
    if (!QFileInfo(folder).isWritable())
        throw ToolError(QStringLiteral("cannot write in %1").arg(folder));
    // Others may create names in a shared folder: root would write wherever they point.
    struct stat st
    {
    };
    if (::geteuid() == 0 && ::stat(QFile::encodeName(folder).constData(), &st) == 0
        && (st.st_mode & (S_IWGRP | S_IWOTH))) {
        throw ToolError(
            QStringLiteral("%1 is shared with other users: run this as one of them, not as root")
                .arg(folder));
    }
    const QString password
        = newPassword("VUZEDA_DB_PASSWORD", QStringLiteral("the account %1").arg(account));
    for (QChar c : password) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            throw ToolError(
                QStringLiteral("the password holds a character the settings cannot keep"));
    }
    Ajustos::Escriptura escriptura
        = Ajustos(ini).escriure(ajust::ClauBD).posar(ajust::ClauBD, password);
    if (account != fb::Schema::defaultAccount())
        escriptura.posar(ajust::UsuariBD, account);
    if (!escriptura.desar())
        throw ToolError(QStringLiteral("cannot write %1").arg(ini));
    return QStringLiteral("The password of %1 is stored in %2").arg(account, ini);
}

} // namespace vz::tool
