#pragma once
// Runs one of the built command-line programs and collects what it printed.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

struct CliOutput {
    bool finished = false;   // ended within the time given
    bool normalExit = false; // ended by itself, not by a crash
    int exitCode = -1;
    QByteArray out, err;
};

// The path of the program `name` in the build's cli folder.
QString cliProgram(const QString &name);

// Starts `exe` with `args` and waits up to `timeoutMs` for it to end. When it
// does not end in time, only `finished` is false and the program is stopped.
CliOutput runCli(const QString &exe, const QStringList &args, int timeoutMs);

// The same with `inChild` run in the started process just before the
// program takes over (resource limits, signal dispositions).
CliOutput runCli(const QString &exe, const QStringList &args, int timeoutMs, const std::function<void()> &inChild);

// The same with NAME=VALUE entries of `env` added to the program's environment.
CliOutput runCliWithEnv(const QString &exe, const QStringList &args, int timeoutMs, const QStringList &env);

// Where the position field starts in a line of a full log: after the type
// (12) and the date, padded to 20 or, when it is as long or longer, followed
// by one blank.
inline qsizetype logPosStart(const QString &line)
{
    if (line.size() <= 32 || line.at(31) == QLatin1Char(' '))
        return 32;
    const qsizetype blank = line.indexOf(QLatin1Char(' '), 32);
    return blank < 0 ? line.size() : blank + 1;
}
