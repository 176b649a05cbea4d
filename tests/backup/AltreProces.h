#pragma once
// Another program holding a database open: isql on the embedded engine, in a process of its own.

#include <QProcess>
#include <QTest>

namespace vz::test {

// Starts isql on `database` and returns once it is attached; the process stays until it is
// given "quit;" (or destroyed).
inline bool attachInOtherProcess(QProcess &isql, const QString &database)
{
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-user"), QStringLiteral("SYSDBA"), database});
    if (!isql.waitForStarted())
        return false;
    isql.write("select 'attached' from rdb$database;\n");
    QByteArray said;
    const bool attached = QTest::qWaitFor([&] {
        said += isql.readAll();
        return said.contains("attached") || isql.state() != QProcess::Running;
    }, 30000);
    if (!attached || isql.state() != QProcess::Running)
        qWarning("isql: %s", said.constData());
    return attached && isql.state() == QProcess::Running;
}

inline void endOtherProcess(QProcess &isql)
{
    isql.write("quit;\n");
    isql.closeWriteChannel();
    isql.waitForFinished(30000);
}

} // namespace vz::test
