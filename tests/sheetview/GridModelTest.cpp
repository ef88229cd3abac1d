/*
 * Checks how SheetGridModel presents a Workbook: the item-model contract under
 * QAbstractItemModelTester while pages and cells change, the letter and number headers, the text,
 * alignment, font, colour and wrap roles of cells, which page's changes it reports, and writing
 * edits back. A guard installed before the tester catches the tester's warnings in
 * g_modelWarnings, so a broken contract shows up as one failed expectation with all the messages.
 */
#include "sheetview/SheetGridModel.h"
#include "workbook/Workbook.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QFont>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Collects what the model tester complains about, so a broken contract
// fails the test with its message instead of aborting the program.
QStringList g_modelWarnings;
// Kept so that messages the guard does not collect still reach the handler that was there before,
// and so the guard's destructor can put it back.
QtMessageHandler g_previousHandler = nullptr;
void collectModelWarnings(QtMsgType type, const QMessageLogContext &ctx, const QString &msg)
{
    // Only warnings and worse from the tester's category are collected; debug output of that
    // category and every other message are passed on.
    if (ctx.category && QByteArray(ctx.category) == "qt.modeltest" && type >= QtWarningMsg)
        g_modelWarnings << msg;
    else if (g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

struct ModelWarningGuard {
    ModelWarningGuard()
    {
        g_modelWarnings.clear();
        // The handler must be in place before the tester is built, because the tester checks the
        // model as soon as it is made.
        g_previousHandler = qInstallMessageHandler(collectModelWarnings);
    }
    // Restores the handler that was active when the guard was made.
    ~ModelWarningGuard() { qInstallMessageHandler(g_previousHandler); }
};

} // namespace

TEST(GridModel, KeepsTheItemModelContractThroughEdits)
{
    // Declared before the tester, so it is destroyed after it and keeps collecting for as long as
    // the tester watches the model.
    ModelWarningGuard guard;
    Workbook book;
    // With no pages the model has no rows, which the first expectation checks.
    book.clearAll();
    // The tester walks every cell after each reset: the whole sheet would
    // take hours, 65,536 x 256 takes seconds, so the changes below cause
    // one full walk only.
    SheetGridModel model(&book, 256, 65536);
    // In Warning mode failures go to qWarning in the qt.modeltest category, where
    // collectModelWarnings picks them up, instead of stopping the program.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 0);
    Page &p = book.addPage("One"); // reset: none to the full sheet
    EXPECT_EQ(model.rowCount(), 65536);
    p.setCellText(0, 0, "head");
    // Cells are given column first: this writes the last column (255) of the last row (65535) of
    // the smaller grid.
    p.setCellText(255, 65535, "far corner");
    p.setCellText(1, 1, "edited");
    // An empty text empties the cell again.
    p.setCellText(1, 1, QString());
    // The page changes only from adding a merged range.
    p.addMergedRange(QRect(0, 0, 2, 2));
    // Removing every page takes the model back to zero rows.
    book.clearAll();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(g_modelWarnings.isEmpty()) << g_modelWarnings.join('\n').toStdString();
}

TEST(GridModel, ShowsTheWholeSheetWithLettersAndRowNumbers)
{
    Workbook book;
    SheetGridModel model(&book);
    // With no size given, the model spans 1048576 rows by 16384 columns.
    EXPECT_EQ(model.rowCount(), 1048576);
    EXPECT_EQ(model.columnCount(), 16384);

    const struct {
        int col;
        const char *name;
    } cols[] = {{0, "A"},    {1, "B"},     {25, "Z"},     {26, "AA"},    {27, "AB"},    {51, "AZ"},
                {52, "BA"},  {255, "IV"},  {256, "IW"},   {701, "ZZ"},   {702, "AAA"},  {16383, "XFD"}};
    // The names count in letters with no zero digit: 26 is AA, 701 is ZZ (26*26 + 25) and 702
    // starts the three-letter names.
    for (const auto &c : cols)
        EXPECT_EQ(model.headerData(c.col, Qt::Horizontal).toString(), QString(c.name)) << c.col;
    EXPECT_EQ(model.headerData(0, Qt::Vertical).toString(), "1");
    EXPECT_EQ(model.headerData(65536, Qt::Vertical).toString(), "65537");
    EXPECT_EQ(model.headerData(1048575, Qt::Vertical).toString(), "1048576");
    // One past the last column or row gives an invalid header value.
    EXPECT_FALSE(model.headerData(16384, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(1048576, Qt::Vertical).isValid());
}

TEST(GridModel, ShowsTextAndStyleOfEachCell)
{
    Workbook book;
    Page &p = book.page(0);
    p.setCellText(0, 0, "plain");
    // A number is given with its own display text, and the display role shows that text.
    p.setCellNumber(1, 0, 2.5, "2.5");
    CellStyle s;
    s.bold = true;
    s.italic = true;
    // Together with the expectation below, a fontHeight of 280 comes out as 14 points, 280 / 20.
    s.fontHeight = 280;
    s.fontColor = QColor(Qt::red);
    s.fillColor = QColor(Qt::yellow);
    s.hAlign = HAlign::Center;
    s.vAlign = VAlign::Top;
    p.setCellText(2, 3, "fancy");
    p.setCellStyle(2, 3, s);
    CellStyle fillOnly;
    fillOnly.fillColor = QColor(Qt::green);
    // A cell with a style and no content still reports its fill.
    p.setCellStyle(4, 4, fillOnly); // styled but empty

    SheetGridModel model(&book);
    const QModelIndex plain = model.index(0, 0), num = model.index(0, 1), fancy = model.index(3, 2);
    EXPECT_EQ(plain.data().toString(), "plain");
    EXPECT_EQ(num.data().toString(), "2.5");
    // A cell never written gives an empty text.
    EXPECT_EQ(model.index(7, 7).data().toString(), QString());

    // Without a style, text sits left and numbers right, and both sit at the bottom.
    EXPECT_EQ(plain.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignLeft | Qt::AlignBottom);
    EXPECT_EQ(num.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignBottom);
    EXPECT_EQ(fancy.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignHCenter | Qt::AlignTop);

    // An unstyled cell gives no font, so the view's own font applies.
    EXPECT_FALSE(plain.data(Qt::FontRole).isValid()); // the grid's own font
    const QFont f = fancy.data(Qt::FontRole).value<QFont>();
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_DOUBLE_EQ(f.pointSizeF(), 14.0);
    EXPECT_EQ(fancy.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    EXPECT_EQ(fancy.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::yellow));
    EXPECT_EQ(model.index(4, 4).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::green));
    // A style that sets only the fill gives no foreground.
    EXPECT_FALSE(model.index(4, 4).data(Qt::ForegroundRole).isValid());

    CellStyle wrapped;
    wrapped.wrap = true;
    p.setCellText(6, 6, "long text that wraps");
    p.setCellStyle(6, 6, wrapped);
    // WrapRole reports the style's wrap flag; cells without it give false.
    EXPECT_TRUE(model.index(6, 6).data(SheetGridModel::WrapRole).toBool());
    EXPECT_FALSE(fancy.data(SheetGridModel::WrapRole).toBool());
}

TEST(GridModel, FollowsTheActivePageAndReportsOnlyItsChanges)
{
    Workbook book;
    book.page(0).setCellText(0, 0, "first");
    book.addPage("Two").setCellText(0, 0, "second");
    SheetGridModel model(&book);
    // Set up only after the pages are filled, so only the changes below are counted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // Page 1 is not the active page, so its change must raise no signal.
    book.page(1).setCellText(5, 5, "elsewhere");
    EXPECT_EQ(changed.count(), 0);
    book.page(0).setCellText(5, 6, "here");
    ASSERT_EQ(changed.count(), 1);
    // The signal names only the written cell, as a model index with the row first: (5, 6) on the
    // page is index(6, 5).
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(6, 5));

    // Switching pages resets the model once instead of reporting changed cells.
    book.setActivePageIndex(1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), "second");
    EXPECT_EQ(model.index(5, 5).data().toString(), "elsewhere");
}

TEST(GridModel, EditingACellWritesThePage)
{
    Workbook book;
    SheetGridModel model(&book);
    EXPECT_TRUE(model.flags(model.index(2, 3)) & Qt::ItemIsEditable);
    // setData on index(row 2, column 3) writes the page's cell (3, 2), keeping the CR LF line
    // break as it is.
    EXPECT_TRUE(model.setData(model.index(2, 3), "typed\r\nline two"));
    EXPECT_EQ(book.page(0).cellText(3, 2), "typed\r\nline two");
    EXPECT_TRUE(model.setData(model.index(2, 3), QString()));
    // Writing an empty text removes the only cell, so the page has no rows left.
    EXPECT_EQ(book.page(0).rowCount(), 0);
}
