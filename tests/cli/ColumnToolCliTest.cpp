// xlstool's column tools on a real file: the message, the written workbook,
// the page choice, silent stops and bad input.
#include "workbook/Workbook.h"
#include "support/CliRun.h"
#include "support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// code stays -1 unless the process finished and exited normally.
struct ToolRun {
    int code = -1;
    QString out, err;
};

// SetUp writes in.xls with two pages and keeps its bytes for inUnchanged, plus a names file for
// extract; every test writes its outputs next to it in tmp.
class ColumnToolCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        tool = cliProgram("xlstool");
        // GTEST_SKIP in SetUp skips the test body as well.
        if (!QFile::exists(tool))
            GTEST_SKIP() << "xlstool not built at " << tool.toStdString();
        // Two pages; the second is the one Open XLS shows.
        Workbook book;
        // setCellText takes the column first, so "ok" fills column 0 in rows 0 and 1; row 0 acts
        // as the header, and replacing on this page changes only row 1, giving "ok", "yes".
        Page &other = book.page(0);
        other.setCaption("Other");
        other.setCellText(0, 0, "ok");
        other.setCellText(0, 1, "ok");
        Page &parts = book.addPage("Parts");
        // Row 0 is the header. "ok" and "OK" are both matched by replace, which gives 2 records.
        // The last row's "|" shows up as an extra field once texts joins cells with '|'.
        const char *rows[][4] = {
            {"Name", "Desc", "Val", "Set"},
            {"ok", "Imax 20 mA", "", "1;2;3;4"},
            {"OK", "U2 V max", "", "1;2;3"},
            {"", "a,b", "", "5;6;7;8|T"},
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                parts.setCellText(c, r, QString::fromUtf8(rows[r][c]));
        // The active page is the one used when --page is not given, as the fill-down and replace
        // cases rely on.
        book.setActivePageIndex(1);
        in = tmp.filePath("in.xls");
        book.saveToFile(in);
        QFile f(in);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        inBytes = f.readAll();
        names = tmp.filePath("names.txt");
        QFile n(names);
        EXPECT_TRUE(n.open(QIODevice::WriteOnly));
        // CRLF line endings, two names. With them extract turns "Imax 20 mA" into "20 mA" and "U2
        // V max" into "2 V"; "a,b" holds neither name.
        n.write("V\r\nmA\r\n");
    }
    ToolRun run(const QStringList &args)
    {
        const CliOutput o = runCli(tool, args, 60000);
        return {o.finished && o.normalExit ? o.exitCode : -1, QString::fromUtf8(o.out), QString::fromUtf8(o.err)};
    }
    // One page of a written file, cell texts row by row.
    QStringList texts(const QString &file, int pageIndex)
    {
        Workbook b;
        b.loadFromFile(file);
        const Page &p = b.page(pageIndex);
        QStringList out;
        for (int r = 0; r < p.rowCount(); ++r) {
            QStringList row;
            for (int c = 0; c < p.columnCount(); ++c)
                row << p.cellText(c, r);
            out << row.join('|');
        }
        return out;
    }
    bool inUnchanged()
    {
        QFile f(in);
        // Byte comparison with the bytes saved in SetUp, so any rewrite of in.xls is caught, even
        // one with the same cells.
        return f.open(QIODevice::ReadOnly) && f.readAll() == inBytes;
    }
    QString tool, in, names;
    QByteArray inBytes;
    QTemporaryDir tmp;
};

} // namespace

// For each tool: exit 0, its message on standard output, the expected cells on the page it worked
// on, and in.xls unchanged.
TEST_F(ColumnToolCli, EachToolWritesOutAndPrintsItsMessage)
{
    const QString out = tmp.filePath("out.xls");
    const struct {
        QStringList args;
        const char *message;
        int page;
        QStringList rows;
    } cases[] = {
        {{"replace", in, out, "--column", "0", "--source", "ok", "--replace", "yes"},
         "Replaced by 2 record(s)!",
         1,
         {"Name|Desc|Val|Set", "yes|Imax 20 mA||1;2;3;4", "yes|U2 V max||1;2;3", "|a,b||5;6;7;8|T"}},
        {{"replace", in, out, "--column", "0", "--source", "ok", "--replace", "yes", "--page", "Other"},
         "Replaced by 1 record(s)!",
         0,
         {"ok", "yes"}},
        {{"explode", in, out, "--column", "1", "--divider", ",", "--start", "4"},
         "Explode 3 record(s)!",
         1,
         {"Name|Desc|Val|Set||", "ok|Imax 20 mA||1;2;3;4|Imax 20 mA|", "OK|U2 V max||1;2;3|U2 V max|",
          "|a,b||5;6;7;8|T|a|b"}},
        {{"extract", in, out, "--column", "1", "--to", "2", "--names", names},
         "Extract from 2 record(s)!",
         1,
         {"Name|Desc|Val|Set", "ok|Imax 20 mA|20 mA|1;2;3;4", "OK|U2 V max|2 V|1;2;3", "|a,b||5;6;7;8|T"}},
        {{"to-range", in, out, "--column", "3", "--page", "1"},
         "Converted 1 record(s)!",
         1,
         {"Name|Desc|Val|Set", "ok|Imax 20 mA||1...4", "OK|U2 V max||1;2;3", "|a,b||5;6;7;8|T"}},
        {{"fill-down", in, out},
         "Dulicated 1 record(s)!",
         1,
         {"Name|Desc|Val|Set", "ok|Imax 20 mA||1;2;3;4", "OK|U2 V max||1;2;3", "OK|a,b||5;6;7;8|T"}},
        {{"to-range", in, out, "--column", "2"}, "Data for a converted not found!", 1,
         {"Name|Desc|Val|Set", "ok|Imax 20 mA||1;2;3;4", "OK|U2 V max||1;2;3", "|a,b||5;6;7;8|T"}},
    };
    for (const auto &c : cases) {
        // Removing out first makes texts read only what this case wrote.
        QFile::remove(out);
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, 0) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.message) + "\n") << c.args.join(' ').toStdString();
        EXPECT_EQ(texts(out, c.page), c.rows) << c.args.join(' ').toStdString();
        EXPECT_TRUE(inUnchanged());
    }
}

// Empty source and replace texts: no message, exit 0, and out is still written with both pages
// equal to in's.
TEST_F(ColumnToolCli, ASilentStopWritesOutUnchanged)
{
    const QString out = tmp.filePath("same.xls");
    const ToolRun r = run({"replace", in, out, "--column", "0", "--source", "", "--replace", ""});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(texts(out, 1), texts(in, 1));
    EXPECT_EQ(texts(out, 0), texts(in, 0));
}

TEST_F(ColumnToolCli, OutThatIsInIsRefused)
{
    // IN is never changed: not under its own name, nor through a link.
    ASSERT_TRUE(QFile::link(in, tmp.filePath("link.xls")));
    ASSERT_TRUE(QFile::exists(tmp.filePath("link.xls")));
    ASSERT_EQ(::link(QFile::encodeName(in).constData(), QFile::encodeName(tmp.filePath("hard.xls")).constData()), 0);
    // The same file reached by path, symbolic link, hard link and a ./ path; the tool must refuse
    // each one as the same file, not merely as the same path text.
    for (const QString &out : {in, tmp.filePath("link.xls"), tmp.filePath("hard.xls"), tmp.filePath("./in.xls")}) {
        const ToolRun r = run({"to-range", in, out, "--column", "3"});
        EXPECT_EQ(r.code, 2) << out.toStdString();
        EXPECT_TRUE(r.err.contains("is IN itself")) << r.err.toStdString();
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(inUnchanged()) << out.toStdString();
    }
}

// Argument errors exit with 2; the explode past the last column and the failed save exit with 1.
TEST_F(ColumnToolCli, BadInputIsRefusedAndInStaysWhole)
{
    const QString out = tmp.filePath("never.xls");
    const struct {
        QStringList args;
        int code;
        const char *err;
    } cases[] = {
        {{"replace", in, out, "--source", "a", "--replace", "b"}, 2, "wants --column"},
        {{"replace", in, out, "--column", "x", "--source", "a", "--replace", "b"}, 2, "column number"},
        {{"replace", in, out, "--column", "16384", "--source", "a", "--replace", "b"}, 2, "column number"},
        {{"replace", in, out, "--column", "-1", "--source", "a", "--replace", "b"}, 2, "column number"},
        {{"replace", in, out, "--column", "0", "--source", "a", "--replace", "b", "--to", "1"}, 2, "unknown option"},
        {{"replace", in, out, "--column", "0", "--column", "1", "--source", "a", "--replace", "b"}, 2, "twice"},
        {{"replace", in, out, "--column", "0", "--source"}, 2, "wants a value"},
        {{"fill-down", in, out, "--page", "Nope"}, 2, "No page \"Nope\""},
        {{"fill-down", in, out, "--page", "2"}, 2, "No page \"2\""},
        {{"fill-down", in}, 2, "IN.xls and OUT.xls"},
        {{"fill-down", tmp.filePath("missing.xls"), out}, 2, "Cannot open"},
        {{"extract", in, out, "--column", "1", "--to", "2", "--names", tmp.filePath("none.txt")}, 2, "none.txt"},
        // Parts past the last column: nothing is written.
        {{"explode", in, out, "--column", "1", "--divider", ",", "--start", "16383"}, 1, "Nothing was changed"},
        // A save that fails is reported, not hidden.
        {{"fill-down", in, tmp.filePath("no/such/folder/out.xls")}, 1, "no/such/folder/out.xls"},
    };
    for (const auto &c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_EQ(r.out, "") << c.args.join(' ').toStdString();
        // No failing case creates out, not even partly.
        EXPECT_FALSE(QFile::exists(out)) << c.args.join(' ').toStdString();
        EXPECT_TRUE(inUnchanged());
    }
}
