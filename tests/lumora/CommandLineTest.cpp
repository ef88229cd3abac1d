/*
 * Runs the built lumora executable as a separate process for each argument list and checks its
 * exit code, standard output and standard error. Help and version exit 0 with text only on stdout,
 * and wrong arguments exit 2 with the usage on stderr.
 */
#include "support/CliRun.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

// Lumora's command line: help and version without a window, a pin-out file
// as the one argument, anything else refused with the usage.
TEST(LumoraCommandLine, HelpVersionAndWrongArguments)
{
    // The executable is found under the build directory named by KL_BUILD_DIR.
    const QString exe = qEnvironmentVariable("KL_BUILD_DIR") + QStringLiteral("/lumora/lumora");
    const struct {
        QStringList args;
        int code;
        const char *out;
        const char *err;
    } cases[] = {
        {{"--help"}, 0, "usage: lumora [FILE.poc]\n", ""},
        {{"-h"}, 0, "usage: lumora [FILE.poc]\n", ""},
        {{"--version"}, 0, "lumora 1.1\n", ""},
        {{"--bogus"}, 2, "", "usage: lumora [FILE.poc]\n"},
        {{"a.poc", "b.poc"}, 2, "", "usage: lumora [FILE.poc]\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Each case starts a new process, with 60000 as the limit passed to runCli.
        const CliOutput o = runCli(exe, c.args, 60000);
        // A timeout or crash fails the case at once, before its output is compared.
        ASSERT_TRUE(o.finished && o.normalExit);
        EXPECT_EQ(o.exitCode, c.code);
        EXPECT_TRUE(o.out.startsWith(c.out)) << o.out.constData();
        // Empty stderr is required exactly when the case expects none. contains() with an empty
        // expectation always passes, so this line does the check for those cases.
        EXPECT_EQ(o.err.isEmpty(), QByteArray(c.err).isEmpty()) << o.err.constData();
        EXPECT_TRUE(o.err.contains(c.err)) << o.err.constData();
    }
}
