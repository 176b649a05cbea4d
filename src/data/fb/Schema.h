#pragma once
// The database definition shipped as share/schema.sql, applied through the wrapper.

#include "FbDatabase.h"

#include <QString>

namespace vz::fb {

class Schema
{
public:
    static QString fileName() { return QStringLiteral("schema.sql"); }
    static QString defaultAccount() { return QStringLiteral("MORVEL"); }

    // Reads the script; throws DbError when the file cannot be read.
    static QString load(const QString &path);
    // The script with its account placeholder replaced; throws DbError for an account that
    // is not a plain identifier, since it is pasted into GRANT statements.
    static QString forAccount(const QString &script, const QString &account);
    // Runs every statement of the script, each committed on its own like a DDL session.
    static void apply(Attachment &att, const QString &script, const QString &account);
};

} // namespace vz::fb
