// xlstool as a user runs it: dump, build and csv, and its errors.
#include "support/CliRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Result of one tool run. code stays -1 unless the process finished and exited normally, so a
// crash or a timeout never matches the 0, 1 or 2 the tests expect.
struct ToolRun {
    int code = -1;
    QByteArray out, err;
};

// Each test gets a fresh fixture: tool is looked up again and tmp is a new empty directory,
// removed after the test.
class XlsTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool = cliProgram("xlstool");
        // A missing binary skips the test instead of failing it, so a build without xlstool still
        // passes.
        if (!QFile::exists(tool))
            GTEST_SKIP() << "xlstool not built at " << tool.toStdString();
    }
    ToolRun run(const QStringList &args)
    {
        // Each run gets sixty seconds. Tests that need a hook in the child process call runCli
        // directly instead.
        const CliOutput o = runCli(tool, args, 60000);
        return {o.finished && o.normalExit ? o.exitCode : -1, o.out, o.err};
    }
    // Test files live under the directory named by KL_TEST_DATA. With the variable unset, the path
    // starts at the root directory.
    QString data(const QString &name) { return qEnvironmentVariable("KL_TEST_DATA") + "/" + name; }
    QString tool;
    QTemporaryDir tmp;
};

TEST_F(XlsTool, DumpBuildDumpIsStable)
{
    // The first dump of a shipped .xls is the reference that the rebuilt file must reproduce byte
    // for byte.
    const ToolRun first = run({"dump", data("demo/demo_import.xls")});
    ASSERT_EQ(first.code, 0) << first.err.constData();
    // build reads its JSON from a file, so the dump is written into the temporary directory first.
    QFile json(tmp.filePath("book.json"));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(first.out);
    json.close();
    const ToolRun build = run({"build", json.fileName(), tmp.filePath("again.xls")});
    ASSERT_EQ(build.code, 0) << build.err.constData();
    const ToolRun second = run({"dump", tmp.filePath("again.xls")});
    ASSERT_EQ(second.code, 0);
    // Equal bytes show that build kept everything dump reports, page order and captions included.
    EXPECT_EQ(second.out, first.out);
    // This guards against two empty or trivially equal dumps: a known caption must appear in the
    // output.
    EXPECT_TRUE(first.out.contains("\"caption\": \"Pins SOIC-8\""));
}

TEST_F(XlsTool, ReadsAllThreeFormatsAndWritesXlsxByTheName)
{
    // Pages are picked by zero-based index here. For each page, the .xlsx and .ods copies must
    // print exactly the CSV the .xls prints.
    for (const char *page : {"0", "1"}) {
        const ToolRun xls = run({"csv", data("xlsx/gnumeric_types.xls"), page});
        ASSERT_EQ(xls.code, 0) << xls.err.constData();
        // More than five lines are required, so an empty page cannot pass by matching another
        // empty output.
        EXPECT_GT(xls.out.count('\n'), 5);
        for (const char *other : {"xlsx/gnumeric_types.xlsx", "xlsx/gnumeric_types.ods"}) {
            const ToolRun r = run({"csv", data(other), page});
            ASSERT_EQ(r.code, 0) << other << ": " << r.err.constData();
            EXPECT_EQ(r.out, xls.out) << other << " page " << page;
        }
    }
    // The output format follows the extension, compared without case: out.xlsx and out.XLSX become
    // zip files, while out.xls does not.
    for (const char *out : {"out.xlsx", "out.XLSX", "out.xls"}) {
        const ToolRun build = run({"build", data("xls/ours.json"), tmp.filePath(out)});
        ASSERT_EQ(build.code, 0) << build.err.constData();
        QFile f(tmp.filePath(out));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // A zip archive starts with the bytes PK, so the first two bytes tell the formats apart;
        // the bool on each side must agree.
        EXPECT_EQ(f.read(2) == "PK", QString(out).endsWith("xlsx", Qt::CaseInsensitive)) << out;
        const ToolRun csv = run({"csv", tmp.filePath(out), "Ours"});
        ASSERT_EQ(csv.code, 0) << csv.err.constData();
        // The expected start shows the CSV rules. A field with a line break or a comma is quoted,
        // non-ASCII characters pass through, and each row ends with one LF.
        EXPECT_TRUE(csv.out.startsWith("Header,Wert Ω 漢字\n\"two\nlines\",\"1,234.50\"\n")) << csv.out.constData();
    }
}

TEST_F(XlsTool, CsvPicksThePageAndQuotes)
{
    const ToolRun byName = run({"csv", data("demo/demo_import.xls"), "Cases"});
    ASSERT_EQ(byName.code, 0) << byName.err.constData();
    EXPECT_TRUE(byName.out.startsWith("DBID,ID,Type name,Description,Pin count,Mount type,PTT type,PTT parameter\n"));
    // A comma inside a value forces quotes, while empty trailing fields stay as bare commas.
    EXPECT_TRUE(byName.out.contains("1,9,SOT-223,\"Small outline transistor, tab\",4,1,,\n"));
    // Index 2 names the same page as the caption Cases, so both forms must print identical bytes.
    EXPECT_EQ(run({"csv", data("demo/demo_import.xls"), "2"}).out, byName.out);
    // Line breaks stay inside one quoted field.
    const ToolRun types = run({"csv", data("xls/xlwt_types.xls"), "0"});
    EXPECT_TRUE(types.out.contains("\"two\nlines\",0.1,General,\n")) << types.out.left(400).constData();
}

// A page is named the same way in every command: a plain PAGE after FILE
// where the command always took one, or --page P (also --page=P).
TEST_F(XlsTool, APageIsNamedByOptionOrPlainArgument)
{
    const QString book = data("demo/demo_import.xls");
    // This is the reference output for the page, taken with the plain positional form.
    const QByteArray cases = run({"csv", book, "Cases"}).out;
    ASSERT_FALSE(cases.isEmpty());
    // The option form is tried in both spellings. --page=2 placed before FILE shows that the
    // option may come ahead of the positional argument.
    for (const QStringList &args : {QStringList{"csv", book, "--page", "Cases"}, QStringList{"csv", "--page=2", book}}) {
        const ToolRun r = run(args);
        EXPECT_EQ(r.code, 0) << r.err.constData();
        EXPECT_EQ(r.out, cases) << args.join(' ').toStdString();
    }
    // dump with a page: a workbook of that page alone, which build takes back.
    const ToolRun plain = run({"dump", book, "Cases"});
    // The positional and option forms of dump must agree byte for byte.
    const ToolRun option = run({"dump", book, "--page", "2"});
    ASSERT_EQ(plain.code, 0) << plain.err.constData();
    EXPECT_EQ(option.out, plain.out);
    const QJsonObject json = QJsonDocument::fromJson(plain.out).object();
    // The dump holds exactly one entry in pages, and it is the selected page.
    ASSERT_EQ(json.value("pages").toArray().size(), 1);
    EXPECT_EQ(json.value("pages").toArray().at(0).toObject().value("caption").toString(), "Cases");
    QFile one(tmp.filePath("one.json"));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write(plain.out);
    one.close();
    // The one-page JSON must build back into an .xls.
    ASSERT_EQ(run({"build", one.fileName(), tmp.filePath("one.xls")}).code, 0);
    // With no page given, csv of the rebuilt file prints what Cases printed in the original book.
    EXPECT_EQ(run({"csv", tmp.filePath("one.xls")}).out, cases);

    // Naming the page both ways is a usage error with exit code 2, even though both point at the
    // same page.
    const ToolRun twice = run({"csv", book, "Cases", "--page", "2"});
    EXPECT_EQ(twice.code, 2);
    EXPECT_TRUE(twice.err.contains("give the page once")) << twice.err.constData();
}

TEST_F(XlsTool, ErrorsSayWhatIsWrong)
{
    // The file has an .xls name but holds plain text, so the check on the file's content fails,
    // not the open.
    QFile junk(tmp.filePath("junk.xls"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("just some text, not a workbook");
    junk.close();
    QFile badJson(tmp.filePath("bad.json"));
    ASSERT_TRUE(badJson.open(QIODevice::WriteOnly));
    // Column 20000 lies past the last column index 16383, so build must refuse the JSON itself.
    badJson.write(R"({"pages":[{"caption":"x","cells":[{"col":20000,"row":0,"text":"far"}]}]})");
    badJson.close();
    const QString fifo = tmp.filePath("pipe.xls");
    // Opening a named pipe for reading would block until a writer appears, so the tool has to
    // check the file type before reading.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QStringList args;
        int code;
        const char *message;
    } cases[] = {
        {{"csv", junk.fileName()}, 2, "not a readable Excel 97 workbook: it has no OLE2 compound document header"},
        {{"csv", data("demo/demo_import.xls"), "Nope"}, 2, "No page \"Nope\""},
        {{"csv", data("demo/demo_import.xls"), "3"}, 2, "No page \"3\""},
        {{"build", badJson.fileName(), tmp.filePath("out.xls")}, 2, "col 20000 is outside 0..16383"},
        {{"dump", tmp.filePath("missing.xls")}, 2, "Cannot open"},
        // Only regular files: a pipe would hang the read, a device never end.
        {{"dump", fifo}, 2, "it is not a regular file"},
        {{"csv", "/dev/zero"}, 2, "it is not a regular file"},
        {{"fill-down", fifo, tmp.filePath("out.xls")}, 2, "it is not a regular file"},
        {{"dump", tmp.path()}, 2, "it is a folder"},
        {{"frobnicate"}, 2, "usage"},
    };
    // Every listed failure must exit with its expected code and name the problem on standard
    // error.
    for (const auto &c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
    }
    // Neither the refused build nor the refused fill-down may leave out.xls behind.
    EXPECT_FALSE(QFile::exists(tmp.filePath("out.xls")));
}

// A page with values past IV65536 is written as .xlsx; as .xls it is
// refused, naming the first such cell, and the file there stays as it was.
TEST_F(XlsTool, ValuesPastAnXlsSheetAreKeptInXlsxAndRefusedForXls)
{
    // col 300 and row 119999 are zero-based. They give column KO (11 × 26 + 15 = 301 one-based)
    // and row 120000, both past the 256 columns and 65536 rows of an .xls sheet.
    QFile json(tmp.filePath("wide.json"));
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(R"({"pages":[{"caption":"Wide","cells":[{"col":0,"row":0,"text":"Name"},)"
               R"({"col":300,"row":0,"text":"far"},{"col":1,"row":119999,"text":"deep"}]}]})");
    json.close();
    const QByteArray before = "an older file, kept whole";
    // The check ignores the case of the extension, so wide.XLS is refused just like wide.xls.
    for (const char *out : {"wide.xls", "wide.XLS"}) {
        QFile old(tmp.filePath(out));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(before);
        old.close();
        const ToolRun r = run({"build", json.fileName(), old.fileName()});
        // A workbook that cannot fit the chosen format exits with 1, unlike the 2 for bad input in
        // ErrorsSayWhatIsWrong.
        EXPECT_EQ(r.code, 1) << out;
        // The message names KO1, the cell in the first row, not the one in row 120000.
        EXPECT_TRUE(r.err.contains("Cell KO1 on page \"Wide\" lies outside what an .xls sheet holds"))
            << r.err.constData();
        EXPECT_TRUE(r.err.contains(".xlsx")) << r.err.constData();
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The earlier file must be byte for byte as it was, so the refusal comes before anything
        // is written over it.
        EXPECT_EQ(old.readAll(), before) << out;
    }
    const ToolRun built = run({"build", json.fileName(), tmp.filePath("wide.xlsx")});
    ASSERT_EQ(built.code, 0) << built.err.constData();
    const ToolRun csv = run({"csv", tmp.filePath("wide.xlsx")});
    ASSERT_EQ(csv.code, 0) << csv.err.constData();
    const QList<QByteArray> lines = csv.out.split('\n');
    // split leaves one empty piece after the final newline, so 120000 rows give 120001 pieces.
    ASSERT_EQ(lines.size(), 120001); // 120,000 rows and the end of the last
    // Each row is padded to 301 fields: Name, 299 empty fields and far take 300 commas.
    EXPECT_EQ(lines[0], "Name" + QByteArray(300, ',') + "far");
    // Row 120000 holds an empty A and deep in B, then 299 commas for the empty columns C through
    // KO.
    EXPECT_EQ(lines[119999], ",deep" + QByteArray(299, ','));
    // A column tool on it: written as .xlsx, refused as .xls.
    const ToolRun toXls = run({"fill-down", tmp.filePath("wide.xlsx"), tmp.filePath("filled.xls")});
    EXPECT_EQ(toXls.code, 1);
    EXPECT_TRUE(toXls.err.contains("Cell KO1")) << toXls.err.constData();
    EXPECT_FALSE(QFile::exists(tmp.filePath("filled.xls")));
    const ToolRun toXlsx = run({"fill-down", tmp.filePath("wide.xlsx"), tmp.filePath("filled.xlsx")});
    ASSERT_EQ(toXlsx.code, 0) << toXlsx.err.constData();
}

// Texts cut to what a cell holds are read, and said on stderr.
TEST_F(XlsTool, ACutTextIsToldAsAWarning)
{
    // long_cell.ods holds texts over the cell limit. Reading still succeeds, and the warning is
    // the whole of standard error.
    const ToolRun r = run({"csv", data("xlsx/long_cell.ods")});
    ASSERT_EQ(r.code, 0) << r.err.constData();
    EXPECT_EQ(r.err, "xlstool: warning: Page \"T\": the texts of 3 cells (the first A1) were longer than 32767 "
                     "characters and were cut to that length\n");
    // Three CSV lines come out, so the cut cells still appear in the output.
    EXPECT_EQ(r.out.count('\n'), 3);
}

// A full disk (a file size limit, as the writing code sees it): the save
// fails and says so, and the file it would have replaced stays whole.
TEST_F(XlsTool, ASaveThatDoesNotFitFailsAndKeepsTheOldFile)
{
    QFile tiny(tmp.filePath("tiny.json"));
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    tiny.write(R"({"pages":[{"caption":"P","cells":[{"col":0,"row":0,"text":"tiny"}]}]})");
    tiny.close();
    // The old content is 2 MiB, far past the 100-byte limit set below, so the tool cannot have
    // rewritten it in full. The index-based pattern makes any partial overwrite show in the
    // comparison.
    QByteArray old(2 << 20, Qt::Uninitialized);
    for (int i = 0; i < old.size(); ++i)
        old[i] = char(i * 31 + i / 977);
    for (const char *name : {"keep.xls", "keep.xlsx"}) {
        SCOPED_TRACE(name);
        const QString out = tmp.filePath(name);
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
        f.close();
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of the signal
        // ending the process. The tool then sees an ordinary write error whose text is File too
        // large.
        const CliOutput r = runCli(tool, {"build", tiny.fileName(), out}, 60000, [] {
            ::signal(SIGXFSZ, SIG_IGN);
            // 100 bytes is smaller than a written .xls or .xlsx, so both saves must hit the limit.
            const rlimit rl{100, 100};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        });
        ASSERT_TRUE(r.finished && r.normalExit) << r.err.constData();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains("File too large")) << r.err.constData();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == old) << "the old file was changed";
        f.close();
        // QDir::Hidden also counts dot files. Only tiny.json and the kept file may remain, so
        // nothing written during the failed save is left behind.
        EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file is left";
        // The file is removed so the next name starts from the same two-file count.
        QFile::remove(out);
    }
}

// Small files that ask for much: each is refused or read in little memory,
// and running out of memory is an error like any other, never an abort.
TEST_F(XlsTool, CraftedFilesAreReadInBoundedMemoryOrRefused)
{
    // Each run gets 1500 MiB of address space: enough to read these files in bounded memory, far
    // too little for the 8 GB JSON.
    const rlimit addressSpace{rlim_t(1500) << 20, rlim_t(1500) << 20};
    const struct {
        const char *file;
        const char *command;
        int code;
        const char *err; // part of standard error
    } cases[] = {
        // 262,144 cells of 32,767 spaces: read sharing the one text, but
        // as JSON it is 8 GB, which cannot be held.
        {"xlsx/crafted_repeated_spaces.ods", "dump", 1, "xlstool: there is not enough memory to go on"},
        {"xlsx/crafted_shared_long_string.xlsx", "dump", 1, "xlstool: there is not enough memory to go on"},
        // Five million identical styles.
        {"xlsx/crafted_many_styles.xlsx", "csv", 0, ""},
        // Thirty sheets reading one part.
        {"xlsx/crafted_same_part.xlsx", "csv", 2, "both point at the part xl/worksheets/sheet1.xml"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        // The hook sets the address-space limit for the tool's run. The timeout is 120 seconds for
        // these heavier inputs.
        const CliOutput r = runCli(tool, {c.command, data(c.file)}, 120000, [&] { ::setrlimit(RLIMIT_AS, &addressSpace); });
        ASSERT_TRUE(r.finished);
        // An abort or a crash fails here, before the exit code is compared.
        ASSERT_TRUE(r.normalExit) << "crashed: " << r.err.constData();
        EXPECT_EQ(r.exitCode, c.code) << r.err.constData();
        // An empty expected text matches any standard error, as in the many-styles case.
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.constData();
        // Running out of memory must come through the tool's own message, never as the text of an
        // escaped std::bad_alloc.
        EXPECT_FALSE(r.err.contains("bad_alloc")) << r.err.constData();
    }
}

} // namespace
