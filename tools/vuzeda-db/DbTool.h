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
    explicit ToolError(const QString &text) : std::runtime_error(text.toStdString()) {}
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
QString addLiveDay(const QString &database);
QString setupServer(const QString &server, const QString &database, const QString &account);

// Owner's attachment: SYSDBA (or $ISC_USER) with $ISC_PASSWORD when going through a server.
std::unique_ptr<fb::Attachment> attachAsOwner(const QString &database);

// Typed without echo on a terminal; a plain line when input is not a terminal.
QString readSecret(const QString &prompt);
// From the environment variable, else typed twice; never empty.
QString newPassword(const char *envName, const QString &what);

} // namespace vz::tool
