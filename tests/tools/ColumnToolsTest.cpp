// The column tools on small pages: what each writes, what it counts, where
// it stops, and that a run is one step of the history and one notification.
#include "common/KException.h"
#include "workbook/CellHistory.h"
#include "workbook/Workbook.h"
#include "tools/ColumnTools.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Rows of texts; row 0 is the header.
void fill(Page &p, const std::vector<QStringList> &rows)
{
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            p.setCellText(c, r, rows[r][c]);
}

QStringList row(const Page &p, int r, int cols)
{
    QStringList out;
    for (int c = 0; c < cols; ++c)
        out << p.cellText(c, r);
    return out;
}

} // namespace

TEST(ColumnTools, ChoiceListNamesEveryColumnWithItsTrimmedHeader)
{
    Workbook book;
    Page &p = book.page(0);
    EXPECT_TRUE(ColumnChoiceList(p).isEmpty());
    fill(p, {{"  Name ", "", "Case"}, {"x", "y", "z", "w"}});
    EXPECT_EQ(ColumnChoiceList(p), QStringList({"[0] Name", "[1] ", "[2] Case", "[3] "}));
}

TEST(ColumnTools, ClosingMessages)
{
    const struct {
        ColumnTool tool;
        int count;
        bool warning;
        const char *text;
    } cases[] = {
        {ColumnTool::FastReplace, 3, false, "Replaced by 3 record(s)!"},
        {ColumnTool::FastReplace, 0, true, "Data for a replacement not found!"},
        {ColumnTool::ExplodeColumn, 1, false, "Explode 1 record(s)!"},
        {ColumnTool::ExplodeColumn, 0, true, "Data for a explode not found!"},
        {ColumnTool::ExtractParam, 12, false, "Extract from 12 record(s)!"},
        {ColumnTool::ExtractParam, 0, true, "Data for a extract not found!"},
        {ColumnTool::ConvertSetValueToRange, 2, false, "Converted 2 record(s)!"},
        {ColumnTool::ConvertSetValueToRange, 0, true, "Data for a converted not found!"},
        {ColumnTool::DuplicateFromUpCells, 5, false, "Dulicated 5 record(s)!"},
        {ColumnTool::DuplicateFromUpCells, 0, true, "Data for a dublicated not found!"},
    };
    for (const auto &c : cases) {
        const ClosingMessage m = closingMessage(c.tool, c.count);
        EXPECT_EQ(m.warning, c.warning) << c.text;
        EXPECT_EQ(m.text, c.text);
    }
}

TEST(ColumnTools, FastReplaceMatchesWholeTextsIgnoringCase)
{
    Workbook book;
    Page &p = book.page(0);
    fill(p, {{"ok", "B"}, {"ok"}, {"Ok"}, {"OK"}, {"ok "}, {" ok"}, {"okay"}, {""}, {"ОК"}, {"x", "ok"}});
    const ToolOutcome out = FastReplace(p, 0, "ok", "done");
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.count, 3);
    const QStringList want = {"ok", "done", "done", "done", "ok ", " ok", "okay", "", "ОК", "x"};
    for (int r = 0; r < want.size(); ++r)
        EXPECT_EQ(p.cellText(0, r), want[r]) << r;
    EXPECT_EQ(p.cellText(1, 9), "ok"); // other columns untouched

    // An empty source fills exactly the empty cells of the column.
    EXPECT_EQ(FastReplace(p, 0, "", "-").count, 1);
    EXPECT_EQ(p.cellText(0, 7), "-");
    // Non-ASCII letters fold too; an equal replacement still counts.
    EXPECT_EQ(FastReplace(p, 0, "ок", "ок").count, 1);
}

TEST(ColumnTools, ToolsStopBeforeTheirLoop)
{
    Workbook book;
    Page &p = book.page(0);
    fill(p, {{"Header", "H2"}});
    // Only a header row: every tool stops without a message and changes nothing.
    EXPECT_FALSE(FastReplace(p, 0, "Header", "x").ran);
    EXPECT_FALSE(ExplodeColumn(p, 0, ",", 1).ran);
    EXPECT_FALSE(ExtractParam(p, 0, "V", 1).ran);
    EXPECT_FALSE(ConvertSetValueToRange(p, 0).ran);
    EXPECT_FALSE(DuplicateEmptyFromUpCells(p).ran);
    EXPECT_EQ(p.cellText(0, 0), "Header");

    fill(p, {{"Header", "H2"}, {"a,b", "1;2;3;4"}});
    // Missing choices or empty texts.
    EXPECT_FALSE(FastReplace(p, 0, "", "").ran);
    EXPECT_FALSE(FastReplace(p, -1, "a,b", "x").ran);
    EXPECT_FALSE(ExplodeColumn(p, 0, "", 1).ran);
    EXPECT_FALSE(ExplodeColumn(p, -1, ",", 1).ran);
    EXPECT_FALSE(ExplodeColumn(p, 0, ",", -1).ran);
    EXPECT_FALSE(ExtractParam(p, 0, "", 1).ran);
    EXPECT_FALSE(ExtractParam(p, 0, "V", -1).ran);
    EXPECT_FALSE(ConvertSetValueToRange(p, -1).ran);
    EXPECT_EQ(row(p, 1, 2), QStringList({"a,b", "1;2;3;4"}));
    EXPECT_EQ(book.history().count(), 0);

    Workbook empty;
    EXPECT_FALSE(DuplicateEmptyFromUpCells(empty.page(0)).ran);
}

TEST(ColumnTools, ExplodeWritesEveryPart)
{
    Workbook book;
    Page &p = book.page(0);
    fill(p, {{"Src"}, {"a, b,,c"}, {"   "}, {"  x  "}, {"p,q", "", "keep", "old", "old", "old", "old", "old", "right"}});
    const ToolOutcome out = ExplodeColumn(p, 0, ",", 5);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(row(p, 1, 9), QStringList({"a, b,,c", "", "", "", "", "a", " b", "", "c"}));
    EXPECT_EQ(row(p, 2, 6), QStringList({"   ", "", "", "", "", ""})); // blanks only: skipped
    EXPECT_EQ(p.cellText(5, 3), "x");                                 // no divider: the trimmed text
    // Targets are overwritten, cells right of the last part kept.
    EXPECT_EQ(row(p, 4, 9), QStringList({"p,q", "", "keep", "old", "old", "p", "q", "old", "right"}));

    // Start column on the source: the first part replaces it.
    Workbook b2;
    fill(b2.page(0), {{"H"}, {"1-2-3"}, {" Ω-мкА-é "}});
    EXPECT_EQ(ExplodeColumn(b2.page(0), 0, "-", 0).count, 2);
    EXPECT_EQ(row(b2.page(0), 1, 3), QStringList({"1", "2", "3"}));
    EXPECT_EQ(row(b2.page(0), 2, 3), QStringList({"Ω", "мкА", "é"})); // texts beyond Latin-1

    Workbook b3;
    fill(b3.page(0), {{"H"}, {" "}, {""}, {"", "x"}});
    const ToolOutcome none = ExplodeColumn(b3.page(0), 0, ",", 1);
    EXPECT_TRUE(none.ran);
    EXPECT_EQ(none.count, 0);
}

TEST(ColumnTools, ExplodePastTheLastColumnChangesNothing)
{
    Workbook book;
    Page &p = book.page(0);
    fill(p, {{"H"}, {"a,b"}, {"a,b,c,d"}});
    try {
        ExplodeColumn(p, 0, ",", Page::MaxCols - 3);
        FAIL() << "no error";
    } catch (const KException &e) {
        EXPECT_TRUE(e.message().contains("Row 3")) << e.message().toStdString();
    }
    // Row 2 fitted and was written before row 3 failed; it is put back.
    EXPECT_EQ(p.cellText(Page::MaxCols - 3, 1), "");
    EXPECT_EQ(p.columnCount(), 1);
    EXPECT_EQ(book.history().count(), 0);
    EXPECT_FALSE(book.inCellChanges());
}

TEST(ColumnTools, ExtractWritesFoundValues)
{
    Workbook book;
    Page &p = book.page(0);
    fill(p, {{"Desc", "Val"}, {"Supply V 5mA", "old"}, {"3mA5", "old"}, {"  Imax 20 mA  "}, {""}, {"Imax mA"}});
    const ToolOutcome out = ExtractParam(p, 0, "V\r\nmA", 1);
    EXPECT_EQ(out.count, 3);
    const QStringList want = {"Val", "5mA", "old", "20 mA", "", "mA"};
    for (int r = 0; r < want.size(); ++r)
        EXPECT_EQ(p.cellText(1, r), want[r]) << r;

    // Into the source column itself.
    EXPECT_EQ(ExtractParam(p, 0, "mA", 0).count, 3);
    EXPECT_EQ(p.cellText(0, 1), "5mA");
    EXPECT_EQ(p.cellText(0, 3), "20 mA");
}

TEST(ColumnTools, ConvertSetValueToRange)
{
    const struct {
        const char *in;
        const char *out; // nullptr: left alone
    } cases[] = {
        {"1;2;3;4", "1...4"},   {"10;20;30;40;50", "10...50"}, {"1;2;3", nullptr},
        {"1 ; 2 ; 3 ; 4", "1 ... 4"}, {"5;1;9;2", "5...2"},    {"1;2;3;4|T=25", nullptr},
        {"1;2;3;4;", "1..."},   {";;;", "..."},                {"   ", nullptr},
        {"  1;2;3;4  ", "1...4"},
    };
    Workbook book;
    Page &p = book.page(0);
    p.setCellText(0, 0, "Head;with;many;semicolons");
    int r = 1;
    for (const auto &c : cases)
        p.setCellText(0, r++, QString::fromUtf8(c.in));
    const ToolOutcome out = ConvertSetValueToRange(p, 0);
    r = 1;
    int changed = 0;
    for (const auto &c : cases) {
        EXPECT_EQ(p.cellText(0, r++), QString::fromUtf8(c.out ? c.out : c.in)) << c.in;
        changed += c.out ? 1 : 0;
    }
    EXPECT_EQ(out.count, changed);
    EXPECT_EQ(p.cellText(0, 0), "Head;with;many;semicolons");
}

TEST(ColumnTools, DuplicateFillsDownUntilAnEmptyRow)
{
    Workbook book;
    Page &p = book.page(0);
    fill(p, {{"H1", "H2", "H3"},
             {"", "a", "b"},    // row 1 is never filled
             {"", "", "x"},     // filled from row 1
             {"  ", "", ""},    // at least one filled cell? no: all blank -> skipped
             {"", "", "y"},     // nothing above in columns 0 and 1
             {"z", "", ""}});
    // Row 3 of the sheet is all blank, so row 4 finds nothing above it.
    const ToolOutcome out = DuplicateEmptyFromUpCells(p);
    EXPECT_EQ(row(p, 1, 3), QStringList({"", "a", "b"}));
    EXPECT_EQ(row(p, 2, 3), QStringList({"", "a", "x"}));
    EXPECT_EQ(row(p, 3, 3), QStringList({"  ", "", ""}));
    EXPECT_EQ(row(p, 4, 3), QStringList({"", "", "y"}));
    EXPECT_EQ(row(p, 5, 3), QStringList({"z", "", "y"}));
    EXPECT_EQ(out.count, 2);

    // A value runs down through every row with a filled cell; the copy is trimmed;
    // a cell of blanks counts as empty.
    Workbook b2;
    fill(b2.page(0), {{"H", "K"}, {" v ", "1"}, {"", "2"}, {"   ", "3"}, {"w", "4"}, {"", "5"}});
    EXPECT_EQ(DuplicateEmptyFromUpCells(b2.page(0)).count, 3);
    const QStringList col0 = {"H", " v ", "v", "v", "w", "w"};
    for (int r = 0; r < col0.size(); ++r)
        EXPECT_EQ(b2.page(0).cellText(0, r), col0[r]) << r;

    // A header row and one data row: the loop runs and finds nothing.
    Workbook b3;
    fill(b3.page(0), {{"H"}, {""}, {}});
    b3.page(0).setCellText(0, 1, "x");
    const ToolOutcome one = DuplicateEmptyFromUpCells(b3.page(0));
    EXPECT_TRUE(one.ran);
    EXPECT_EQ(one.count, 0);
}

TEST(ColumnTools, GroupSetValues)
{
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"1|T=25;2|T=85;3", "1;2;3|T=25 T=85"},
        {"1;2;3", "1;2;3"},
        {"4,7|Ta=25C", "4,7|Ta=25C"},
        {"1|a|b", "1|a|b"},
        {"   ", ""},
        {"  1|x ; 2 ", "1; 2|x "},
        {"1|;2|T", "1;2| T"}, // the second condition follows the first, empty or not
        {" | ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GroupSetValues(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    Workbook book;
    Page &p = book.page(0);
    p.setCellText(5, 1, "1|T=25;2|T=85;3");
    p.setCellText(5, 2, "   ");
    p.setActiveCell(5, 1);
    EXPECT_TRUE(GroupActiveCell(p));
    EXPECT_EQ(p.cellText(5, 1), "1;2;3|T=25 T=85");
    p.setActiveCell(5, 2);
    EXPECT_FALSE(GroupActiveCell(p));
    EXPECT_EQ(p.cellText(5, 2), "   ");
    EXPECT_EQ(book.history().count(), 1);

    // A cell holding only a bar groups to nothing: the empty text is written.
    p.setCellText(5, 3, " | ");
    p.setActiveCell(5, 3);
    EXPECT_TRUE(GroupActiveCell(p));
    EXPECT_EQ(p.cellText(5, 3), "");
    EXPECT_EQ(book.history().count(), 2);
}

TEST(ColumnTools, ARunIsOneStepAndOneNotification)
{
    Workbook book;
    Page &p = book.page(0);
    p.setCellText(0, 0, "H");
    for (int r = 1; r <= 500; ++r)
        p.setCellNumber(0, r, r, QString::number(r));
    p.setCellText(0, 200, "x");
    QSignalSpy one(&book, &Workbook::cellChanged);
    QSignalSpy many(&book, &Workbook::cellsChanged);
    const ToolOutcome out = FastReplace(p, 0, "", "empty?"); // nothing empty
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(one.count() + many.count(), 0);
    EXPECT_EQ(book.history().count(), 0); // a run that changed nothing is no step

    EXPECT_EQ(ExplodeColumn(p, 0, "0", 2).count, 500);
    EXPECT_EQ(one.count(), 0);
    ASSERT_EQ(many.count(), 1);
    EXPECT_EQ(many[0][1].toRect(), QRect(QPoint(2, 1), QPoint(3, 500)));
    EXPECT_EQ(book.history().count(), 1);
    EXPECT_EQ(book.history().undoText(), "Explode Column");
    EXPECT_EQ(p.cellText(2, 100), "1");
    EXPECT_EQ(p.cellText(3, 100), "");
    EXPECT_EQ(p.cellText(2, 101), "1");
    EXPECT_EQ(p.cellText(3, 101), "1");

    book.history().undo();
    EXPECT_EQ(many.count(), 2);
    EXPECT_EQ(p.columnCount(), 1);
    EXPECT_EQ(p.cellNumber(0, 100), 100.0); // the source column was never touched
    book.history().redo();
    EXPECT_EQ(p.cellText(3, 101), "1");
    EXPECT_EQ(p.columnCount(), 4);
}
