#pragma once
// The engine's services used by backup and restore: the backup lock, the fix-up of a file
// copied under it, shutting a database down and bringing it back, and logical backups
// streamed through the service manager.

#include "FbDatabase.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace vz::fb {

// Whose engine runs a service: this process's embedded engine (server empty) or a server
// ("host" or "host/port").
struct ServiceParams
{
    QString server;
    QString user;
    QString password;
    // RDB$ADMIN: an account given the administrator's role manages accounts only with it.
    QString role = {};
};

namespace services {

// Writes `copy` (which must not exist) from `database`, whose main file is held still by
// the backup lock, and clears the lock's mark in it so that the copy opens on its own.
void copyLockedFile(const ServiceParams &params, const QString &database, const QString &copy);

// Full shutdown that refuses at once, instead of waiting or cutting anyone off, when any
// other attachment exists. Throws DbError (isc_shutfail, isc_already_opened, ...).
void shutdownAlone(const ServiceParams &params, const QString &database);
// Back online; `single` lets in one attachment of the owner at a time (a shut-down database
// cannot even be backed up).
void bringOnline(const ServiceParams &params, const QString &database, bool single = false);

// The engine's full validation of `database` (what `gfix -v -full` does), which reads every
// page and repairs nothing. Returns what it reported: empty for a sound database. Throws
// DbError when it cannot run at all (no such file, in use, no right), and also with the
// summary of what it found ("Summary of validation errors"), which is how the service ends.
QString validate(const ServiceParams &params, const QString &database);

// Logical backup of `database`, handed over in pieces as the service produces them.
// `noDatabaseTriggers`: its ON CONNECT and transaction triggers do not run meanwhile.
void backupStream(const ServiceParams &params, const QString &database,
    const std::function<void(const QByteArray &)> &sink, bool noDatabaseTriggers = false);
// Creates `database` from a logical backup; `source(n)` returns at most n bytes, an empty
// array at the end. Without `replace` the database must not exist; with it, an existing one
// is dropped first (and is gone if the restore then fails).
void restoreStream(const ServiceParams &params, const QString &database,
    const std::function<QByteArray(int)> &source, bool replace = false);

// Accounts of the server's security database. The name travels as a parameter, never as SQL.
// Refused (DbError, isRightMissing) to an account without the right to manage accounts.
// `admin`: the account may manage accounts in turn (with the role RDB$ADMIN).
void addUser(const ServiceParams &params, const QString &name, const QString &password, bool admin);
// An empty `password` is left as it is.
void modifyUser(const ServiceParams &params, const QString &name, const QString &password);
void setUserAdmin(const ServiceParams &params, const QString &name, bool admin);
void deleteUser(const ServiceParams &params, const QString &name);

} // namespace services

// The backup lock: while it is held the main file does not change, writes go to the delta.
namespace backuplock {

// 0 normal, 1 locked (stalled), 2 merging.
int state(Attachment &att);
// Takes the lock and records this attachment as its owner. Throws DbError, also when the
// lock is held already.
void begin(Attachment &att);
void end(Attachment &att);
// The attachment recorded as the lock's owner, 0 when none is recorded.
qint64 owner(Attachment &att);
bool attachmentExists(Attachment &att, qint64 id);

} // namespace backuplock

} // namespace vz::fb
