/*
 * Exercises a shown SheetGridView on a Workbook: column widths, row heights and merges come from
 * the active page and follow it, header resizes are stored back in the page, and selectionSet
 * fires for clicks and keys and for page switches but not for moves made by code or by loading
 * another workbook. Typing, F2 and Delete go through the editor and the page, and the last cell of
 * the sheet can be reached. ShownGrid shows the view at 800 x 600 and runs pending events, so
 * visualRect gives real positions for its click helper.
 */
#include "sheetview/SheetGridModel.h"
#include "sheetview/SheetGridView.h"
#include "workbook/CellHistory.h"
#include "workbook/Workbook.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown grid, big enough for a few dozen cells.
struct ShownGrid {
    // Declared before the view, so the workbook is made first and destroyed after the view that
    // watches it.
    Workbook book;
    SheetGridView view{&book};
    ShownGrid()
    {
        view.resize(800, 600);
        view.show();
        // Lets the show and the first layout happen before any test asks for cell rectangles.
        QApplication::processEvents();
    }
    void click(int row, int col)
    {
        // visualRect is in viewport coordinates, so the click goes to the viewport at the cell's
        // centre.
        const QRect r = view.visualRect(view.model()->index(row, col));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace

TEST(GridView, LaysOutWidthsHeightsAndMergesOfTheShownPage)
{
    ShownGrid g;
    Page &p = g.book.page(0);
    p.setColumnWidth(1, 150);
    p.setRowHeight(2, 40);
    // The two corners take columns 0 to 2 and rows 5 and 6, so the anchor cell at row 5, column 0
    // spans 2 rows and 3 columns.
    p.addMergedRange(QRect(QPoint(0, 5), QPoint(2, 6))); // A6:C7
    Page &second = g.book.addPage("Second"); // a reset: the first page lays out again
    EXPECT_EQ(g.view.columnWidth(1), 150);
    EXPECT_EQ(g.view.columnWidth(0), Page::DefaultColumnWidth);
    EXPECT_EQ(g.view.rowHeight(2), 40);
    EXPECT_EQ(g.view.rowSpan(5, 0), 2);
    EXPECT_EQ(g.view.columnSpan(5, 0), 3);

    // Changes made by code show at once.
    p.setColumnWidth(3, 90);
    // No reset is needed for a width set on the page after the layout.
    EXPECT_EQ(g.view.columnWidth(3), 90);

    // Another page has none of them.
    second.setColumnWidth(0, 33);
    // The switch to page 1 brings its width of 33 for column 0 and the defaults everywhere else.
    g.book.setActivePageIndex(1);
    EXPECT_EQ(g.view.columnWidth(0), 33);
    EXPECT_EQ(g.view.columnWidth(1), Page::DefaultColumnWidth);
    EXPECT_EQ(g.view.rowHeight(2), Page::DefaultRowHeight);
    // The merge of page 0 is gone on page 1.
    EXPECT_EQ(g.view.rowSpan(5, 0), 1);
}

TEST(GridView, ADraggedColumnWidthIsKeptWithThePage)
{
    ShownGrid g;
    g.view.horizontalHeader()->resizeSection(2, 120); // as a drag of the header edge does
    // The width of the resized column is stored in the active page.
    EXPECT_EQ(g.book.page(0).columnWidth(2), 120);
    g.view.verticalHeader()->resizeSection(4, 30);
    EXPECT_EQ(g.book.page(0).rowHeight(4), 30);
}

TEST(GridView, ReportsSelectionByThePersonButNotByCodeOrLoading)
{
    ShownGrid g;
    // The second page's active cell is column 3, row 7, set before the spy starts counting.
    g.book.addPage("Second").setActiveCell(3, 7);
    QSignalSpy selected(&g.view, &SheetGridView::selectionSet);

    g.click(2, 1);
    ASSERT_EQ(selected.count(), 1);
    // The first argument is the page index; the page's active cell is a point of column and row,
    // so the click at row 2, column 1 gives (1, 2).
    EXPECT_EQ(selected.at(0).at(0).toInt(), 0);
    EXPECT_EQ(g.book.page(0).activeCell(), QPoint(1, 2));

    // Arrow keys count as the person's selection and give a second signal.
    QTest::keyClick(g.view.viewport(), Qt::Key_Down);
    EXPECT_EQ(selected.count(), 2);
    EXPECT_EQ(g.book.page(0).activeCell(), QPoint(1, 3));

    // Code moving the active cell moves the grid without an event.
    g.book.page(0).setActiveCell(4, 9);
    // Column 4, row 9 on the page is index(9, 4) in the view.
    EXPECT_EQ(g.view.currentIndex(), g.view.model()->index(9, 4));
    EXPECT_EQ(selected.count(), 2);

    // A page switch reports the new page's active cell.
    g.book.setActivePageIndex(1);
    ASSERT_EQ(selected.count(), 3);
    // The third signal carries page index 1.
    EXPECT_EQ(selected.at(2).at(0).toInt(), 1);
    EXPECT_EQ(g.view.currentIndex(), g.view.model()->index(7, 3));

    // Replacing the workbook shows its active cell, silently.
    Workbook other;
    other.page(0).setActiveCell(6, 1);
    // The view shows the active cell of the copied workbook without adding a signal to the count.
    g.book.replaceWith(other);
    EXPECT_EQ(g.view.currentIndex(), g.view.model()->index(1, 6));
    EXPECT_EQ(selected.count(), 3);
}

TEST(GridView, TypingIntoACellWritesIt)
{
    ShownGrid g;
    g.book.page(0).setCellText(2, 1, "old");
    // Row 1, column 2 in the view is the page cell (2, 1) that holds "old".
    g.click(1, 2);
    QTest::keyClick(g.view.viewport(), Qt::Key_N); // the first key opens the editor with it
    QApplication::processEvents();
    // The editor is a child of the viewport while it is open.
    auto *editor = g.view.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "ew");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // The typed "n" and "ew" replace the old text once Return is pressed.
    EXPECT_EQ(g.book.page(0).cellText(2, 1), "new");
}

TEST(GridView, AnEmptyWorkbookShowsNothingAndDoesNotFail)
{
    ShownGrid g;
    QSignalSpy selected(&g.view, &SheetGridView::selectionSet);
    // Removing every page leaves a model with no rows; pending events run so that anything the
    // view queued runs with it.
    g.book.clearAll();
    QApplication::processEvents();
    EXPECT_EQ(g.view.model()->rowCount(), 0);
    g.book.addPage("Again").setActiveCell(2, 2);
    // The new page's active cell becomes current, and since code set it no selectionSet is sent.
    EXPECT_EQ(g.view.currentIndex(), g.view.model()->index(2, 2));
    EXPECT_EQ(selected.count(), 0);
}

TEST(GridView, OpeningAndClosingTheEditorKeepsAMultiLineCell)
{
    ShownGrid g;
    g.book.page(0).setCellText(0, 0, "first\r\nsecond");
    g.click(0, 0);
    // F2 opens the editor on the current cell with its text.
    QTest::keyClick(g.view.viewport(), Qt::Key_F2);
    QApplication::processEvents();
    auto *editor = g.view.viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    // Opening the editor and pressing Return leaves the CR LF text exactly as it was.
    EXPECT_EQ(g.book.page(0).cellText(0, 0), "first\r\nsecond");
}

TEST(GridView, DeleteEmptiesTheSelectedCellsOnly)
{
    ShownGrid g;
    Page &p = g.book.page(0);
    // Fills columns 0 to 2 of rows 0 to 3, each cell holding its column digit then its row digit.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            p.setCellText(c, r, QStringLiteral("%1%2").arg(c).arg(r));
    // Row 1, column 0 is A2; the shift-click on row 2, column 1 stretches the selection to B3.
    g.click(1, 0);
    QTest::mouseClick(g.view.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      g.view.visualRect(g.view.model()->index(2, 1)).center()); // A2:B3
    QTest::keyClick(g.view.viewport(), Qt::Key_Delete);
    QStringList left;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            left << p.cellText(c, r);
    // Read row by row: in rows 1 and 2 only the third column keeps its text.
    EXPECT_EQ(left, QStringList({"00", "10", "20", "", "", "21", "", "", "22", "03", "13", "23"}));

    g.view.selectAll();
    QTest::keyClick(g.view.viewport(), Qt::Key_Delete);
    // After selecting everything, Delete leaves the page with no rows.
    EXPECT_EQ(p.rowCount(), 0);

    // The whole sheet of a page whose last cell is used: cleared without a
    // walk over every position; a value shown as nothing stays a value.
    p.setCellText(0, 0, "first");
    // Filled cells at the start, the middle and the very end of the sheet.
    p.setCellText(300, 70000, "middle");
    p.setCellText(16383, 1048575, "last");
    // A number whose display text is empty, which Delete must keep.
    p.setCellNumber(5, 5, 1.5, QString());
    g.view.selectAll();
    QTest::keyClick(g.view.viewport(), Qt::Key_Delete);
    EXPECT_EQ(p.rowCount(), 0);
    EXPECT_EQ(p.cellText(16383, 1048575), "");
    EXPECT_EQ(p.cellNumber(5, 5), 1.5);
    // One undo brings back every cell the whole-sheet Delete removed.
    g.book.history().undo();
    EXPECT_EQ(p.cellText(300, 70000), "middle");
    EXPECT_EQ(p.cellText(16383, 1048575), "last");
}

TEST(GridView, TheLastCellOfTheSheetCanBeReachedAndShown)
{
    ShownGrid g;
    Page &p = g.book.page(0);
    p.setCellText(16383, 1048575, "XFD1048576");
    p.setActiveCell(16383, 1048575);
    // Lets the view follow the active cell to the far corner before it is measured.
    QApplication::processEvents();
    const QModelIndex last = g.view.model()->index(1048575, 16383);
    EXPECT_EQ(g.view.currentIndex(), last);
    // The view has scrolled so that the last cell lies at least partly inside the viewport.
    EXPECT_TRUE(g.view.viewport()->rect().intersects(g.view.visualRect(last)));
    EXPECT_EQ(last.data().toString(), "XFD1048576");
    EXPECT_EQ(g.view.model()->headerData(16383, Qt::Horizontal).toString(), "XFD");
    // The row header shows the whole last row number.
    QHeaderView *rows = g.view.verticalHeader();
    // The row header is at least 4 pixels wider than the widest row number.
    EXPECT_GE(rows->width(), rows->fontMetrics().horizontalAdvance(QStringLiteral("1048576")) + 4);
}
