/*
 * Runs an outside program to its end under a given environment and time limit, keeping its exit
 * code and both output streams as text. vuzedaDb and withVariable only choose the program and
 * build the environment that run is given.
 */
#include "kit/ProgramRun.h"

#include <QProcess>

namespace vz::test {

ProgramRun ProgramRun::run(
    const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.closeWriteChannel();
    ProgramRun r;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // After the kill it still waits up to 5000 ms for the process to end. finished stays false
        // and exitCode stays -1, so succeeded() is false.
        p.waitForFinished(5000);
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.finished = true;
    // A crash gives -1 even when the program had set an exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

ProgramRun ProgramRun::vuzedaDb(
    const QStringList &args, const QProcessEnvironment &env, int timeoutMs, const QString &tool)
{
    return run(tool.isEmpty() ? QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda-db") : tool, args, env,
        timeoutMs);
}

QProcessEnvironment ProgramRun::withVariable(const QString &name, const QString &value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(name, value);
    return env;
}

} // namespace vz::test
