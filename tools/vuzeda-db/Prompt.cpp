/*
 * Gets passwords from the environment or from the terminal for the tool's commands. readSecret
 * shows a prompt on stderr, turns echo off while one line is read from a terminal and then puts it
 * back. newPassword uses a named environment variable first; without one, it asks twice through
 * readSecret and compares the two answers. Every refusal is thrown as a ToolError.
 */
#include "DbTool.h"

#include <QTextStream>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace vz::tool {

QString readSecret(const QString &prompt)
{
    // The prompt goes to stderr so that stdout carries only the command's summary.
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios old {};
    // Echo is changed only when stdin is a terminal whose settings could be read; from a pipe the
    // line is read as it comes.
    const bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards anything typed before the prompt appeared.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (tty)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // With echo off, the user's Enter printed no newline, so one is written here.
    std::fputc('\n', stderr);
    // Only end of input with nothing read is refused here; an empty line ended by Enter returns an
    // empty string.
    if (c == EOF && line.empty())
        throw ToolError(QStringLiteral("no password given"));
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}

QString newPassword(const char *envName, const QString &what)
{
    // A variable that is set but empty is an error and does not fall back to asking.
    if (qEnvironmentVariableIsSet(envName)) {
        const QString pw = qEnvironmentVariable(envName);
        if (pw.isEmpty())
            throw ToolError(QStringLiteral("%1 is empty").arg(QLatin1String(envName)));
        return pw;
    }
    const QString first = readSecret(QStringLiteral("Password for %1: ").arg(what));
    if (first.isEmpty())
        throw ToolError(QStringLiteral("an empty password is not accepted"));
    if (readSecret(QStringLiteral("Type it again: ")) != first)
        throw ToolError(QStringLiteral("the two passwords differ"));
    return first;
}

} // namespace vz::tool
