/*
 * Loads the schema script as UTF-8, pastes a checked account name into its placeholder and runs
 * the result one statement at a time.
 */
#include "Schema.h"
#include "SqlText.h"

#include <QFile>

namespace vz::fb {

QString Schema::load(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()), 0, 0);
    return QString::fromUtf8(f.readAll());
}

QString Schema::forAccount(const QString &script, const QString &account)
{
    if (!SqlText::isPlainIdentifier(account))
        throw DbError(QStringLiteral("Not a valid account name: %1").arg(account), 0, 0);
    QString s = script;
    s.replace(QLatin1String("%ACCOUNT%"), account);
    return s;
}

void Schema::apply(Attachment &att, const QString &script, const QString &account)
{
    for (const QString &statement : SqlText::splitScript(forAccount(script, account))) {
        // Each statement gets its own transaction, committed before the next starts, so statements
        // before a failing one stay committed.
        auto tr = att.begin(false);
        att.executeImmediate(*tr, statement);
        tr->commit();
    }
}

} // namespace vz::fb
