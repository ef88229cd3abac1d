/*
 * Starts the built command-line programs and collects how they ended and what they wrote. All
 * three runners go through runIn, which can set extra environment entries and a function to run in
 * the child.
 */
#include "support/CliRun.h"

#include <QProcess>

QString cliProgram(const QString &name)
{
    // The build folder comes from KL_BUILD_DIR; when it is unset the path starts at /cli/.
    return qEnvironmentVariable("KL_BUILD_DIR") + QStringLiteral("/cli/") + name;
}

namespace {

CliOutput runIn(const QString &exe, const QStringList &args, int timeoutMs, const QStringList &env,
                const std::function<void()> &inChild)
{
    QProcess p;
    if (inChild)
        p.setChildProcessModifier(inChild);
    if (!env.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : env)
            e.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        p.setProcessEnvironment(e);
    }
    p.start(exe, args);
    CliOutput r;
    // On a timeout only the defaults come back, with finished false; the QProcess destructor stops
    // the program.
    if (!p.waitForFinished(timeoutMs))
        return r;
    r.finished = true;
    r.normalExit = p.exitStatus() == QProcess::NormalExit;
    r.exitCode = p.exitCode();
    // Both streams are read only once the program has ended.
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

CliOutput runCli(const QString &exe, const QStringList &args, int timeoutMs) { return runIn(exe, args, timeoutMs, {}, {}); }

CliOutput runCli(const QString &exe, const QStringList &args, int timeoutMs, const std::function<void()> &inChild)
{
    return runIn(exe, args, timeoutMs, {}, inChild);
}

CliOutput runCliWithEnv(const QString &exe, const QStringList &args, int timeoutMs, const QStringList &env)
{
    return runIn(exe, args, timeoutMs, env, {});
}
