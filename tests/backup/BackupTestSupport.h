#pragma once
// What the backup tests share: rows to count and add, outside tools run to their end, and
// another program holding a database open (isql on the embedded engine, a process of its own).

#include "data/fb/FbDatabase.h"

#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QFile>
#include <QProcess>
#include <QTest>

namespace vz::test {

inline int count(
    fb::Attachment &att, const QString &sql = QStringLiteral("select count(*) from \"Usuaris\""))
{
    const QVariant n = Sql::value(att, sql);
    return n.isValid() ? n.toInt() : -1;
}

inline void addUser(fb::Attachment &att, int code, const QString &name = QStringLiteral("U"))
{
    Sql::addUser(att, code, name, 10, QStringLiteral(""));
}

// A database of another program: it opens, and holds nothing of the diary.
inline void makeForeignDatabase(const QString &path)
{
    fb::ConnectParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    Sql::exec(*fb::Attachment::create(p), QStringLiteral("create table T (i integer)"));
}

// Output and error output together.
inline QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromLocal8Bit(p.readAll());
}

// Starts isql on `database` and returns once it is attached; the process stays until it is
// given "quit;" (or destroyed).
inline bool attachInOtherProcess(QProcess &isql, const QString &database)
{
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(
        QStringLiteral("isql-fb"), { QStringLiteral("-user"), QStringLiteral("SYSDBA"), database });
    if (!isql.waitForStarted())
        return false;
    isql.write("select 'attached' from rdb$database;\n");
    QByteArray said;
    const bool attached = QTest::qWaitFor(
        [&] {
            said += isql.readAll();
            return said.contains("attached") || isql.state() != QProcess::Running;
        },
        30000);
    if (!attached || isql.state() != QProcess::Running)
        qWarning("isql: %s", said.constData());
    return attached && isql.state() == QProcess::Running;
}

// Gives the first data page of `table` a wrong page type, as a disc fault would: the database
// still opens, and the engine's validation finds the damage. Nobody may have it open.
inline bool damageDataPage(const QString &path, const QString &table)
{
    int relation = -1;
    {
        auto att = test::TestDb::attachFile(path);
        auto tr = att->begin(true);
        auto cur = att
                       ->prepare(QStringLiteral(
                           "select rdb$relation_id from rdb$relations where rdb$relation_name = ?"))
                       .open(*tr, { table });
        if (cur->next())
            relation = cur->value(0).toInt();
    }
    QFile f(path);
    if (relation < 0 || !f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray header = f.read(18);
    const int pageSize = quint8(header[16]) | (quint8(header[17]) << 8);
    for (qint64 at = 0; pageSize > 0 && at + pageSize <= f.size(); at += pageSize) {
        f.seek(at);
        const QByteArray page = f.read(24);
        const int pageRelation = quint8(page[20]) | (quint8(page[21]) << 8);
        if (page[0] == 5 && pageRelation == relation) { // a data page of the table
            f.seek(at);
            f.write(QByteArray(1, 7));
            return f.flush();
        }
    }
    return false;
}

inline void endOtherProcess(QProcess &isql)
{
    isql.write("quit;\n");
    isql.closeWriteChannel();
    isql.waitForFinished(30000);
}

} // namespace vz::test
