#pragma once
// Outside programs run to their end, as an administrator or a script would run them.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vz::test {

struct ProgramRun
{
    bool finished = false; // false: killed after the time given
    int exitCode = -1; // -1 when it did not end normally
    QString out;
    QString err;

    bool succeeded() const { return finished && exitCode == 0; }

    // Its input is closed at once: a program that asks for an answer reads the end instead of
    // waiting for one.
    static ProgramRun run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000);
    // vuzeda-db of the built program folder, or the one at `tool`.
    static ProgramRun vuzedaDb(const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000, const QString &tool = {});
    // The environment with one variable set, for the tool's password variables.
    static QProcessEnvironment withVariable(const QString &name, const QString &value);
};

} // namespace vz::test
