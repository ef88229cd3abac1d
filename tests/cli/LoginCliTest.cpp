// What the batch programs take as a catalogue name and a password file, and
// what they refuse before any connection is tried: one line on standard
// error and exit status 2.
#include "support/CliRun.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The demo workbook lives under the folder named by the KL_TEST_DATA environment variable.
QString demoBook() { return qEnvironmentVariable("KL_TEST_DATA") + "/demo/demo_import.xls"; }

// The same catalogue and options given to both programs.
QList<std::pair<QString, QStringList>> bothPrograms(const QString &catalogue, const QStringList &options)
{
    // kestrel-catalogue runs check, and kestrel-import runs elements with the demo workbook and
    // class Resistors, so both programs read the same catalogue name and options.
    return {{"kestrel-catalogue", QStringList{"check", catalogue} + options},
            {"kestrel-import", QStringList{"elements", catalogue, demoBook(), "--class", "Resistors"} + options}};
}

CliOutput runBounded(const QString &program, const QStringList &args)
{
    // A password file read without end would take all memory before the time is up.
    return runCli(cliProgram(program), args, 30000, [] {
        // Caps the program's address space, soft and hard limit alike, at 2 << 30 = 2147483648
        // bytes, so an unbounded read fails before it can exhaust memory.
        const rlimit as{rlim_t(2) << 30, rlim_t(2) << 30};
        ::setrlimit(RLIMIT_AS, &as);
    });
}

} // namespace

TEST(LoginCli, MalformedServerNamesAreRefusedInOneLine)
{
    // 99999 is above 65535. The zero-padded form of 35615 is refused and quoted back as written. 0
    // is below the range. A bare IPv6 address has to be written in brackets.
    const struct {
        QString name;
        const char *why;
    } cases[] = {
        {"127.0.0.1/99999:/srv/team.fdb", "the port must be a number from 1 to 65535, not \"99999\""},
        {"127.0.0.1/00000000035615:/srv/team.fdb", "not \"00000000035615\""},
        {"127.0.0.1/0:/srv/team.fdb", "not \"0\""},
        {"::1/3050:/srv/team.fdb", "write an IPv6 address in brackets"},
    };
    for (const auto &c : cases) {
        for (const auto &[program, args] : bothPrograms(c.name, {})) {
            SCOPED_TRACE((program + ' ' + c.name).toStdString());
            const CliOutput o = runBounded(program, args);
            // A crash or a timeout would make the checks below meaningless, so this one aborts the
            // test.
            ASSERT_TRUE(o.finished && o.normalExit);
            EXPECT_EQ(o.exitCode, 2);
            EXPECT_TRUE(o.out.isEmpty()) << o.out.constData();
            // A single newline on standard error means exactly one line.
            EXPECT_EQ(o.err.count('\n'), 1) << o.err.constData();
            // The line starts with the program name and the name quoted exactly as given.
            EXPECT_TRUE(o.err.startsWith((program + ": \"" + c.name + "\" is not a server name: ").toLocal8Bit()))
                << o.err.constData();
            EXPECT_TRUE(o.err.contains(c.why)) << o.err.constData();
        }
    }
}

TEST(LoginCli, APasswordFileIsOneShortLineOfARegularFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString catalogue = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
    const QString fifo = dir.filePath("fifo");
    // The FIFO has mode 0600 and no process ever opens it for writing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString longLine = dir.filePath("long");
    {
        QFile f(longLine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 100000 bytes with no newline, far past the 4096-byte limit.
        f.write(QByteArray(100000, 'p'));
        // The file is readable by its owner only, so no permission warning adds a second line to
        // standard error.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const struct {
        QString file;
        const char *why;
    } refused[] = {
        {"/dev/zero", "is not a regular file"},
        {fifo, "is not a regular file"}, // with no writer: must not wait for one
        {dir.path(), "is not a regular file"},
        {longLine, "is longer than 4096 bytes"},
    };
    for (const auto &c : refused) {
        // Every refused file is tried with both programs.
        for (const auto &[program, args] : bothPrograms(catalogue, {"--password-file", c.file})) {
            SCOPED_TRACE((program + ' ' + c.file).toStdString());
            const CliOutput o = runBounded(program, args);
            ASSERT_TRUE(o.finished) << "still reading after 30 s";
            ASSERT_TRUE(o.normalExit) << o.err.constData();
            EXPECT_EQ(o.exitCode, 2);
            EXPECT_EQ(o.err.count('\n'), 1) << o.err.constData();
            EXPECT_TRUE(o.err.contains(c.why)) << o.err.constData();
        }
    }

    // Readable by others: used, with a warning; by its owner alone: silently.
    const QString password = dir.filePath("password");
    {
        QFile f(password);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first line ends in CR LF and a second line follows; with this file the check must
        // still succeed and print "ok".
        f.write("secret\r\nsecond line\n");
    }
    for (const bool shared : {true, false}) {
        // 0644 lets other users read the file; 0600 does not.
        ASSERT_EQ(::chmod(QFile::encodeName(password).constData(), shared ? 0644 : 0600), 0);
        const CliOutput o = runBounded("kestrel-catalogue", {"check", catalogue, "--password-file", password});
        ASSERT_TRUE(o.finished && o.normalExit);
        EXPECT_EQ(o.exitCode, 0) << o.err.constData();
        EXPECT_EQ(o.out, "ok\n");
        // The warning is the whole of standard error for a shared file; a private file leaves
        // standard error empty.
        EXPECT_EQ(QString::fromLocal8Bit(o.err),
                  shared ? "kestrel-catalogue: warning: the password file " + password +
                               " can be read by other users; make it readable by its owner only (chmod 600)\n"
                         : QString());
    }
}
