#pragma once
// Verbs of vuzeda-db. Each returns a one-line summary; failures throw.

#include "data/fb/FbDatabase.h"

#include <QString>

#include <memory>
#include <stdexcept>

namespace vz::tool {

// A failure to report as "vuzeda-db: <text>" with exit code 1.
class ToolError : public std::runtime_error
{
public:
    explicit ToolError(const QString &text)
        : std::runtime_error(text.toStdString())
    { }
};

struct BulkSize
{
    int users = 50;
    int years = 10;
    int contacts = 100000;
};

QString createDatabase(const QString &folder, const QString &account);
QString fillDemo(const QString &database);
QString fillBulk(const QString &database, const BulkSize &size);
QString upgradeDatabase(const QString &database, const QString &account);
// Deletes the history older than `days` days but the newest version of each text.
QString pruneHistory(const QString &database, int days);
QString setupServer(const QString &server, const QString &database, const QString &account);

// The office server's side: the account (made with a random password of its own when missing)
// and the database in `folder`, made or moved there from `move`, owned by the account.
struct OfficeServer
{
    QString server; // "host" or "host/port"
    QString folder; // a folder of the server, on this computer
    QString account;
    QString move; // an existing database file to bring along, or empty
    // Moves a database holding triggers, procedures and the like that the program's schema
    // does not make; without it such a database is refused.
    bool allowForeignObjects = false;
};
QString setupOffice(const OfficeServer &office);
// The backup file `archive` of `database` ("host[/port]:path" or a file), made as the backup
// window makes it; an existing `archive` is refused unless `overwrite`.
QString backupDatabase(
    const QString &database, const QString &archive, const QString &account, bool overwrite);
// Puts the database of the backup `archive` in place of `database`, as the restore window
// does; throws ToolError with the reason on any refusal.
QString restoreDatabase(const QString &archive, const QString &database, const QString &account);

// Per-person server accounts for `database` ("host[/port]:path"): the schema's steps, the
// login list's account and an account for every user who has none, each with a one-time
// password, all listed once in the summary. As SYSDBA ($ISC_USER, $ISC_PASSWORD).
QString convertToAccounts(const QString &database, const QString &account);
// Once every desktop logs in as a person: the program's shared `account` loses its grants on
// the database's objects and gets a random password that nobody is shown, and is marked so a
// second run changes nothing. Refused while a user has no account of his own. As SYSDBA.
QString retireSharedAccount(const QString &database, const QString &account);

// Stores the account's password in the settings of this program folder.
QString storeAccountPassword(const QString &account);

// The file `path` with the schema and the first administrator, made by the embedded engine as
// `owner`. Removed again when any step fails.
void makeDatabase(const QString &path, const QString &account, const QString &owner);

// Owner's attachment: SYSDBA (or $ISC_USER) with $ISC_PASSWORD when going through a server.
std::unique_ptr<fb::Attachment> attachAsOwner(const QString &database);

// Typed without echo on a terminal; a plain line when input is not a terminal.
QString readSecret(const QString &prompt);
// From the environment variable, else typed twice; never empty.
QString newPassword(const char *envName, const QString &what);

} // namespace vz::tool
