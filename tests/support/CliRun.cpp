#include "support/CliRun.h"

#include <QProcess>

QString cliProgram(const QString &name)
{
    return qEnvironmentVariable("KL_BUILD_DIR") + QStringLiteral("/cli/") + name;
}

CliOutput runCli(const QString &exe, const QStringList &args, int timeoutMs)
{
    return runCli(exe, args, timeoutMs, {});
}

CliOutput runCli(const QString &exe, const QStringList &args, int timeoutMs, const std::function<void()> &inChild)
{
    QProcess p;
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(exe, args);
    CliOutput r;
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.finished = true;
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
