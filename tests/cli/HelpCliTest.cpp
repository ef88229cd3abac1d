/*
 * Checks the shared command-line conventions of kestrel-import, kestrel-catalogue and xlstool by
 * running each one. Help and version must go to standard output with status 0, and a wrong option
 * must print usage to standard error with status 2. All three helps must end in the same
 * exit-status table, which the README also carries. kPrograms pairs each program with argument
 * lists it must reject, and optionRows parses the Options section so the help test can match the
 * options named in the usage against the explained ones.
 */
#include "support/CliRun.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Runs a program with a one-minute limit and flags a run that times out or crashes; the output is
// still returned so callers keep checking.
CliOutput run(const char *program, const QStringList &args)
{
    const CliOutput o = runCli(cliProgram(QString::fromLatin1(program)), args, 60000);
    EXPECT_TRUE(o.finished && o.normalExit) << program;
    return o;
}

// The option names of the "Options:" section, each with the text beside it
// or on the next line.
QList<std::pair<QString, QString>> optionRows(const QString &help)
{
    QList<std::pair<QString, QString>> rows;
    // Takes everything after the first "Options:" heading line; the loop below stops at the first
    // empty line, which ends the section.
    const QStringList lines = help.section(QStringLiteral("\nOptions:\n"), 1).split('\n');
    // Group 1 is the first option name; an optional long alias and an uppercase value placeholder
    // are skipped, leaving the description in group 2. E.g. "  -o, --out FILE  Write to FILE"
    // gives ("-o", "Write to FILE").
    static const QRegularExpression row(QStringLiteral("^  (-[-\\w]+)(?:, --[-\\w]+)?(?: [A-Z0-9.]+)?(.*)$"));
    for (int i = 0; i < lines.size() && !lines[i].isEmpty(); ++i) {
        const auto m = row.match(lines[i]);
        // Lines that are not option rows, such as wrapped descriptions, are skipped here.
        if (!m.hasMatch())
            continue;
        QString text = m.captured(2).trimmed();
        // A row whose description wraps onto the next line, indented six spaces, takes that line
        // as its text.
        if (text.isEmpty() && i + 1 < lines.size() && lines[i + 1].startsWith("      "))
            text = lines[i + 1].trimmed();
        rows.append({m.captured(1), text});
    }
    return rows;
}

struct Program {
    const char *name;
    QList<QStringList> wrong; // argument lists with a wrong option
};

// Each program has three wrong argument lists: an unknown option alone, an unknown option after a
// subcommand, and one more misuse of a subcommand.
const Program kPrograms[] = {
    {"kestrel-import", {{"--bogus"}, {"elements", "a.fdb", "b.xls", "--class", "X", "--bogus"}, {"verify", "a.fdb", "--page"}}},
    {"kestrel-catalogue", {{"--bogus"}, {"create", "a.fdb", "--bogus"}, {"check", "a.fdb", "--demo"}}},
    {"xlstool", {{"--bogus"}, {"replace", "in.xls", "out.xls", "--bogus", "1"}, {"dump", "--bogus"}}},
};

} // namespace

TEST(CliHelp, HelpAndVersionOnStandardOutput)
{
    static const QRegularExpression version(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+\n$"));
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.name);
        // Help after a subcommand word must behave like plain help, and the usage line must name
        // the program followed by a space.
        for (const QStringList &args : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"verify", "--help"}}) {
            const CliOutput o = run(p.name, args);
            EXPECT_EQ(o.exitCode, 0) << args.join(' ').toStdString();
            EXPECT_EQ(o.err, "");
            EXPECT_TRUE(o.out.startsWith("usage: " + QByteArray(p.name) + ' ')) << o.out.constData();
        }
        const QString help = QString::fromLocal8Bit(run(p.name, {"--help"}).out);
        // Every option the usage names is explained, and every row has a text.
        const QList<std::pair<QString, QString>> rows = optionRows(help);
        QStringList explained;
        for (const auto &[name, text] : rows) {
            EXPECT_FALSE(text.isEmpty()) << name.toStdString();
            explained << name;
        }
        static const QRegularExpression used(QStringLiteral("(--[a-z][-a-z]*)"));
        // Only the first paragraph, up to the first blank line, is taken as the usage; each long
        // option named there must be among the explained rows.
        for (auto it = used.globalMatch(help.section(QStringLiteral("\n\n"), 0, 0)); it.hasNext();) {
            const QString option = it.next().captured(1);
            EXPECT_TRUE(explained.contains(option)) << option.toStdString();
        }
        EXPECT_TRUE(explained.contains("-h") && explained.contains("--version"));

        const CliOutput v = run(p.name, {"--version"});
        EXPECT_EQ(v.exitCode, 0);
        EXPECT_TRUE(v.out.startsWith(QByteArray(p.name) + ' ')) << v.out.constData();
        // The text after "name " must be exactly three dot-separated numbers and a newline, e.g.
        // "xlstool 1.2.3\n".
        EXPECT_TRUE(version.match(QString::fromLatin1(v.out.mid(qsizetype(strlen(p.name)) + 1))).hasMatch())
            << v.out.constData();
    }
}

TEST(CliHelp, WrongOptionPrintsUsageOnStandardErrorWithStatusTwo)
{
    for (const Program &p : kPrograms) {
        for (const QStringList &args : p.wrong) {
            SCOPED_TRACE(testing::Message() << p.name << ' ' << args.join(' ').toStdString());
            const CliOutput o = run(p.name, args);
            EXPECT_EQ(o.exitCode, 2);
            EXPECT_EQ(o.out, "");
            EXPECT_TRUE(o.err.contains("usage: " + QByteArray(p.name) + ' ')) << o.err.constData();
        }
    }
}

// The three programs give their exit statuses one meaning, told by one
// table that every help (and so every manual page) and the README show.
TEST(CliHelp, OneTableOfExitStatuses)
{
    QFile readme(qEnvironmentVariable("KL_SOURCE_DIR") + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString readmeText = QString::fromUtf8(readme.readAll());
    QString table;
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.name);
        const QString help = QString::fromLocal8Bit(run(p.name, {"--help"}).out);
        // Everything from the "Exit status:" heading to the end of the help is taken as the table.
        const qsizetype at = help.indexOf("\nExit status:\n");
        ASSERT_GE(at, 0) << help.toStdString();
        const QString own = help.mid(at + 1);
        EXPECT_TRUE(own.contains("\n  1  ") && own.contains("\n  2  ")) << own.toStdString();
        // The first program's table becomes the reference; each later one must equal it, and the
        // README must hold it in a fenced block.
        if (table.isNull())
            table = own;
        EXPECT_EQ(own, table);
    }
    EXPECT_TRUE(readmeText.contains("```\n" + table + "```\n")) << table.toStdString();
}
