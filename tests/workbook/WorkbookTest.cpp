/*
 * Tests Workbook and Page. They cover the page list and active page, cell text, number and style
 * storage within sheet bounds, change signals routed through the workbook, and column order within
 * a row. They also cover a page's text store, which keeps texts compactly, shares repeated texts
 * by key and is rewritten when replaced texts pile up. Many tests re-read cells after such a
 * rewrite through cellText, cellNumber, findCell and findCellView. Note the argument order:
 * setCellText, cellText and similar calls take column then row, while putText, putNumber,
 * putSharedText and putCell take the row first.
 */
#include "workbook/Workbook.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <cstring>
#include <gtest/gtest.h>

TEST(Workbook, StartsWithOneEmptyPage)
{
    // A fresh workbook has one page without content, so both counts are 0, not 1.
    Workbook b;
    ASSERT_EQ(b.pageCount(), 1);
    EXPECT_EQ(b.activePageIndex(), 0);
    EXPECT_EQ(b.activePage()->rowCount(), 0);
    EXPECT_EQ(b.activePage()->columnCount(), 0);
    EXPECT_EQ(b.activeCell(), QPoint(0, 0));
}

TEST(Workbook, ActivePageIndexIgnoresOutOfRangeAndSameIndex)
{
    Workbook b;
    b.addPage("two");
    QSignalSpy spy(&b, &Workbook::activePageChanged);
    // With two pages, -1, 2 and 100 are out of range and 0 is already active. None of them changes
    // the index or emits activePageChanged.
    for (int bad : {-1, 2, 100, 0})
        b.setActivePageIndex(bad);
    EXPECT_EQ(b.activePageIndex(), 0);
    EXPECT_EQ(spy.count(), 0);
    b.setActivePageIndex(1);
    EXPECT_EQ(b.activePageIndex(), 1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(b.activePage()->caption(), "two");
}

TEST(Workbook, ClearAllThenAddPage)
{
    Workbook b;
    b.page(0).setCellText(3, 4, "x");
    // clearAll leaves no pages at all, so activePage is nullptr while activeCell resets to (0, 0).
    b.clearAll();
    EXPECT_EQ(b.pageCount(), 0);
    EXPECT_EQ(b.activePage(), nullptr);
    EXPECT_EQ(b.activeCell(), QPoint(0, 0));
    // On an empty workbook, addPage makes the new page active. It starts empty, even at the cell
    // written before clearAll.
    Page &p = b.addPage("Resistors");
    EXPECT_EQ(b.pageCount(), 1);
    EXPECT_EQ(b.activePage(), &p);
    EXPECT_EQ(p.cellText(3, 4), "");
}

TEST(Page, CountsFollowContentBothWays)
{
    Workbook b;
    Page &p = b.page(0);
    // Counts are one past the highest column and row holding text. After (4, 9) and (1, 2) they
    // are 5 columns and 10 rows, and clearing (4, 9) shrinks them to 2 and 3.
    p.setCellText(4, 9, "far");
    p.setCellText(1, 2, "near");
    EXPECT_EQ(p.columnCount(), 5);
    EXPECT_EQ(p.rowCount(), 10);
    p.setCellText(4, 9, "");
    EXPECT_EQ(p.columnCount(), 2);
    EXPECT_EQ(p.rowCount(), 3);
    // A styled cell without text is not content.
    CellStyle bold;
    bold.bold = true;
    // A style far out at column 200, row 60000 is kept and reads back, yet rowCount stays 3.
    p.setCellStyle(200, 60000, bold);
    EXPECT_EQ(p.rowCount(), 3);
    EXPECT_TRUE(p.cellStyle(200, 60000).bold);
    EXPECT_EQ(p.cellText(255, 65535), "");
}

TEST(Page, OutOfRangeReadsEmptyAndWritesThrow)
{
    Workbook b;
    Page &p = b.page(0);
    EXPECT_EQ(p.cellText(-1, 0), "");
    // The limits are 16384 columns and 1048576 rows. Reads outside them give "", writes throw, and
    // the corner cell raises both counts to their maximum.
    EXPECT_EQ(p.cellText(16384, 0), "");
    EXPECT_EQ(p.cellText(0, 1048576), "");
    EXPECT_ANY_THROW(p.setCellText(16384, 0, "x"));
    EXPECT_ANY_THROW(p.setCellText(0, 1048576, "x"));
    EXPECT_ANY_THROW(p.setCellText(-1, 0, "x"));
    EXPECT_NO_THROW(p.setCellText(16383, 1048575, "corner"));
    EXPECT_EQ(p.cellText(16383, 1048575), "corner");
    EXPECT_EQ(p.rowCount(), 1048576);
    EXPECT_EQ(p.columnCount(), 16384);
}

TEST(Page, NumberStaysNumberOnlyWhileItsTextIsUnchanged)
{
    Workbook b;
    Page &p = b.page(0);
    p.setCellNumber(0, 0, 1.5, "1.50");
    // The same text as the stored one keeps the Number kind. A different text turns the cell into
    // Text and drops its value.
    p.setCellText(0, 0, "1.50");
    EXPECT_EQ(p.cellKind(0, 0), CellKind::Number);
    EXPECT_EQ(p.cellNumber(0, 0), 1.5);
    p.setCellText(0, 0, "1.5");
    EXPECT_EQ(p.cellKind(0, 0), CellKind::Text);
    EXPECT_FALSE(p.cellNumber(0, 0).has_value());
}

TEST(Page, HandleReadsAndWritesItsCell)
{
    Workbook b;
    Page &p = b.page(0);
    CellHandle h = p.cell(5, 0);
    h.setText("line1\r\nline2");
    EXPECT_EQ(p.cellText(5, 0), "line1\r\nline2");
    CellStyle s;
    s.fillColor = standardPaletteColor(3);
    s.hAlign = HAlign::Center;
    h.setStyle(s);
    EXPECT_EQ(p.cellStyle(5, 0), s);
    EXPECT_EQ(h.style().fillColor, QColor(0, 255, 0));
}

TEST(Page, SignalsNameTheChangedThing)
{
    Workbook b;
    b.addPage("p1");
    Page &p = b.page(1);
    // Page changes are signalled by the Workbook with the page index first: cellChanged gives
    // (page, column, row) = (1, 2, 3), and columnWidthChanged gives (1, 7).
    QSignalSpy cells(&b, &Workbook::cellChanged);
    QSignalSpy cols(&b, &Workbook::columnWidthChanged);
    QSignalSpy rows(&b, &Workbook::rowHeightChanged);
    p.setCellText(2, 3, "a");
    p.setCellText(2, 3, "a"); // unchanged: no signal
    p.setColumnWidth(7, 100);
    p.setRowHeight(9, 30);
    ASSERT_EQ(cells.count(), 1);
    EXPECT_EQ(cells[0], (QList<QVariant>{1, 2, 3}));
    ASSERT_EQ(cols.count(), 1);
    EXPECT_EQ(cols[0], (QList<QVariant>{1, 7}));
    EXPECT_EQ(p.columnWidth(7), 100);
    // A column whose width was never set reads the page's default width.
    EXPECT_EQ(p.columnWidth(6), p.defaultColumnWidth());
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(p.rowHeight(9), 30);
}

TEST(Page, CellsInsertedOutOfOrderStaySorted)
{
    Workbook b;
    Page &p = b.page(0);
    // Columns are written in no particular order; forEachCell must still visit them in ascending
    // order 0, 3, 5, 9, 200.
    for (int c : {9, 3, 200, 0, 5})
        p.setCellText(c, 1, QString::number(c));
    QList<int> order;
    p.forEachCell([&](int, const Cell &c) { order << c.col; });
    EXPECT_EQ(order, (QList<int>{0, 3, 5, 9, 200}));
    for (int c : {9, 3, 200, 0, 5})
        EXPECT_EQ(p.cellText(c, 1), QString::number(c));
}

TEST(Workbook, StylesAreShared)
{
    Workbook b;
    CellStyle s;
    s.italic = true;
    const int before = b.styleCount();
    // 1000 cells with an equal style add one style to the workbook, not 1000.
    for (int r = 0; r < 1000; ++r)
        b.page(0).setCellStyle(0, r, s);
    EXPECT_EQ(b.styleCount(), before + 1);
}

TEST(Page, TextsOfEveryKindReadBackAsWritten)
{
    // Texts are kept one byte per character where they allow; these cross
    // the Latin-1 edge, hold line breaks, NULs and characters outside the
    // basic plane.
    const QString cases[] = {
        QStringLiteral("plain"),
        QString::fromUtf8("Widerstand \xC3\xA4\xC3\xB6\xC3\xBC \xC3\xBF"), // Latin-1 only
        QString::fromUtf8("10 k\xCE\xA9"),                             // Greek capital omega
        QString::fromUtf8("pin \xF0\x9F\x94\x8C"),                     // outside the basic plane
        QStringLiteral("two\nlines\r\n\ttab"),
        QString(QChar(0)) + QStringLiteral("nul"),
        QString(40000, u'x'),
        QStringLiteral("a"),
    };
    Workbook b;
    Page &p = b.page(0);
    int r = 0;
    // Each text goes into row r three ways: as plain text in column 1, as the text of a number in
    // column 2, and as an Error cell through putText in column 3.
    for (const QString &t : cases) {
        p.setCellText(1, r, t);
        p.setCellNumber(2, r, r + 0.5, t);
        p.putText(r, 3, CellKind::Error, 0, t);
        ++r;
    }
    r = 0;
    for (const QString &t : cases) {
        SCOPED_TRACE(r);
        EXPECT_EQ(p.cellText(1, r), t);
        EXPECT_EQ(p.cellText(2, r), t);
        EXPECT_EQ(p.cellNumber(2, r), r + 0.5);
        EXPECT_EQ(p.cellKind(3, r), CellKind::Error);
        ASSERT_TRUE(p.findCell(3, r).has_value());
        EXPECT_EQ(p.findCell(3, r)->text, t);
        // findCellView returns a view; its text must be turned into a QString to compare.
        EXPECT_EQ(p.findCellView(1, r)->text.toString(), t);
        ++r;
    }
}

// A number whose text is its plain decimal form is kept without its value
// beside it; every number reads back bit for bit, whichever way it is kept,
// through every way a cell is read, shared, compacted and put back.
TEST(Page, NumbersReadBackExactlyWhetherTheirTextHoldsTheValueOrNot)
{
    const struct {
        double value;
        const char *shown;
    } cases[] = {
        {42, "42"},
        {-7, "-7"},
        {0.25, "0.25"},
        {-1234.5, "-1234.5"},
        {7, "007"},                                  // the text reads as the value
        {-0.0, "0"},                                 // the sign of the zero is not in the text
        {0.1 + 0.2, "0.3"},                          // the text is rounded
        {1e20, "100000000000000000000"},
        {123456789012345678.0, "123456789012345678"}, // past 15 digits
        {1234.5, "1,234.50"},
        {1e-7, "1E-07"},
        {2.5, "2.5 kg"},
        {3, "3."},
        {0.5, ".5"},
        {-2, "--2"},
        {5, "-"},
        {9, ""},
    };
    Workbook b;
    Page &p = b.page(0);
    int r = 0;
    for (const auto &c : cases) {
        // Each case is stored three ways in its row: setCellNumber in column 0, putNumber in
        // column 1, and putSharedText in column 2 with its own key r and the value passed by
        // pointer.
        p.setCellNumber(0, r, c.value, QString::fromLatin1(c.shown));
        p.putNumber(r, 1, c.value, 0, QString::fromLatin1(c.shown));
        p.putSharedText(r, 2, CellKind::Number, 0, quint32(r), QLatin1StringView(c.shown), &c.value);
        ++r;
    }
    // Compares bit patterns, since == would treat -0.0 and 0 as equal and hide a lost sign.
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    auto check = [&](const char *when) {
        for (int k = 0; k < r; ++k) {
            SCOPED_TRACE(testing::Message() << when << ": " << cases[k].shown);
            for (int col = 0; col < 3; ++col) {
                ASSERT_TRUE(p.cellNumber(col, k).has_value());
                // Cases such as "-", "" or "2.5 kg" cannot give their value back from the text, so
                // the value has to be kept beside it.
                EXPECT_TRUE(same(*p.cellNumber(col, k), cases[k].value)) << *p.cellNumber(col, k);
                EXPECT_EQ(p.cellText(col, k), QString::fromLatin1(cases[k].shown));
                EXPECT_TRUE(same(p.findCell(col, k)->number, cases[k].value));
                EXPECT_TRUE(same(p.findCellView(col, k)->number, cases[k].value));
            }
        }
    };
    check("stored");
    // Put back from a view, as undo does.
    for (int k = 0; k < r; ++k)
        p.restoreCell(0, k, p.findCellView(1, k));
    // Enough replaced text that the store is rewritten around the numbers.
    const QString big(300000, QLatin1Char('x'));
    // Twelve 300000-character texts replace one another in the same cell, so eleven dead texts
    // build up until the store is rewritten.
    for (int i = 0; i < 12; ++i)
        p.setCellText(5, 0, big + QString::number(i));
    check("after the store was compacted");
}

TEST(Page, RewritingEveryCellManyTimesKeepsTheStoreNearItsLiveSize)
{
    // Large enough that replaced texts are worth reclaiming.
    constexpr int Rows = 1000, Cols = 100;
    Workbook b;
    Page &p = b.page(0);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c)
            p.setCellText(c, r, QStringLiteral("first %1 %2").arg(c).arg(r));
    // The baseline after 100,000 cells, each written once.
    const size_t once = p.memoryUsed();
    for (int round = 0; round < 8; ++round)
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; ++c)
                p.setCellText(c, r, QStringLiteral("round %1 %2 %3").arg(round).arg(c).arg(r));
    // Eight more full rewrites would leave about nine times the live texts if nothing were
    // reclaimed; the bound is three times the baseline.
    EXPECT_LT(p.memoryUsed(), once * 3);
    EXPECT_EQ(p.cellText(Cols - 1, Rows - 1), QStringLiteral("round 7 %1 %2").arg(Cols - 1).arg(Rows - 1));
    EXPECT_EQ(p.cellText(0, 0), "round 7 0 0");
    // A number survives the store being rewritten around it.
    p.setCellNumber(7, 7, 1.25, "1.25");
    for (int round = 0; round < 8; ++round)
        for (int r = 0; r < Rows; ++r)
            for (int c = 0; c < Cols; c += 2)
                p.setCellText(c, r, QStringLiteral("again %1 %2").arg(round).arg(r));
    EXPECT_EQ(p.cellNumber(7, 7), 1.25);
    EXPECT_EQ(p.cellText(7, 7), "1.25");
    // Column 8, row 999 is even and was last written in round 7.
    EXPECT_EQ(p.cellText(8, 999), "again 7 999");
}

TEST(Page, PutCellReplacesACellAndKeepsRowsSorted)
{
    Workbook b;
    Page &p = b.page(0);
    Cell num;
    num.col = 4;
    num.kind = CellKind::Number;
    num.number = 3.5;
    num.text = "3.5";
    // putCell takes the row and a whole Cell whose col, kind, number and text are already set.
    p.putCell(2, num);
    p.putText(2, 1, CellKind::Text, 0, u"left");
    // Putting at column 4 replaces the number cell completely: its kind becomes Text and its value
    // is gone.
    p.putText(2, 4, CellKind::Text, 0, u"replaced");
    p.putNumber(2, 9, 7, 0, u"7");
    QList<int> cols;
    p.forEachCell([&](int row, const Cell &c) {
        EXPECT_EQ(row, 2);
        cols << c.col;
    });
    EXPECT_EQ(cols, (QList<int>{1, 4, 9}));
    EXPECT_EQ(p.cellText(4, 2), "replaced");
    EXPECT_EQ(p.cellKind(4, 2), CellKind::Text);
    EXPECT_FALSE(p.cellNumber(4, 2).has_value());
    EXPECT_EQ(p.cellNumber(9, 2), 7.0);
    EXPECT_EQ(p.columnCount(), 10);
    EXPECT_EQ(p.rowCount(), 3);
    // An Empty kind removes the cell at column 9, so the highest column left is 4 and columnCount
    // drops to 5.
    p.putText(2, 9, CellKind::Empty, 0, QStringView());
    EXPECT_EQ(p.columnCount(), 5);
}

TEST(Page, CellsSharingATextStayApartWhenOneIsEdited)
{
    Workbook b;
    Page &p = b.page(0);
    for (int r = 0; r < 3000; ++r) {
        // Column 0 uses keys 0, 1 and 2 for three texts repeated over 3000 rows; column 1 uses key
        // 7 for one Latin-1 text.
        p.putSharedText(r, 0, CellKind::Text, 0, quint32(r % 3), r % 3 == 0 ? u"zero" : r % 3 == 1 ? u"one" : u"two");
        p.putSharedText(r, 1, CellKind::Text, 0, 7, QLatin1StringView("Widerstand \xE4"));
    }
    p.squeeze();
    const size_t shared = p.memoryUsed();
    Workbook b2;
    Page &apart = b2.page(0);
    for (int r = 0; r < 3000; ++r) {
        apart.putText(r, 0, CellKind::Text, 0, r % 3 == 0 ? u"zero" : r % 3 == 1 ? u"one" : u"two");
        apart.putText(r, 1, CellKind::Text, 0, QLatin1StringView("Widerstand \xE4"));
    }
    apart.squeeze();
    // The repeated texts are stored once: some 18 bytes less for every row.
    EXPECT_LT(shared + 3000 * 15, apart.memoryUsed());
    // Row 3 shares key 0 with rows 0 and 6; editing it must not change their text.
    p.setCellText(0, 3, "edited");
    p.setCellText(1, 0, "");
    EXPECT_EQ(p.cellText(0, 3), "edited");
    EXPECT_EQ(p.cellText(0, 0), "zero");
    EXPECT_EQ(p.cellText(0, 6), "zero");
    EXPECT_EQ(p.cellText(1, 0), "");
    EXPECT_EQ(p.cellText(1, 1), QString::fromUtf8("Widerstand \xC3\xA4"));
    // Rewriting most cells forces the store to be rewritten; the rest still
    // read their shared texts.
    for (int round = 0; round < 40; ++round)
        for (int r = 0; r < 3000; r += 2)
            p.setCellText(0, r, QStringLiteral("round %1 of a longer text %2").arg(round).arg(r));
    // Only even rows of column 0 are rewritten, so row 1 (1 % 3 = 1) and row 2999 (2999 % 3 = 2)
    // still read their shared texts.
    EXPECT_EQ(p.cellText(0, 1), "one");
    EXPECT_EQ(p.cellText(0, 2999), "two");
    EXPECT_EQ(p.cellText(1, 2999), QString::fromUtf8("Widerstand \xC3\xA4"));
    EXPECT_EQ(p.cellText(0, 2998), "round 39 of a longer text 2998");
}

// Positions past an .xls sheet (column IV, row 65,536): each cell keeps its
// own place, including columns that differ only above the low byte.
TEST(Page, CellsPastAnXlsSheetKeepTheirPlace)
{
    Workbook b;
    Page &p = b.page(0);
    const QPoint places[] = {{0, 0},    {255, 0}, {256, 0},     {511, 0},     {701, 0},
                             {702, 0},  {16383, 0}, {3, 65535}, {3, 65536}, {3, 1048575}};
    for (const QPoint &at : places)
        p.setCellText(at.x(), at.y(), QStringLiteral("c%1r%2").arg(at.x()).arg(at.y()));
    for (const QPoint &at : places)
        EXPECT_EQ(p.cellText(at.x(), at.y()), QStringLiteral("c%1r%2").arg(at.x()).arg(at.y())) << at.x() << "," << at.y();
    EXPECT_EQ(p.columnCount(), 16384);
    EXPECT_EQ(p.rowCount(), 1048576);
    QList<int> row0;
    p.forEachCellView([&](int row, const CellView &c) {
        if (row == 0)
            row0 << c.col;
    });
    // Columns that differ only above the low byte, such as 0, 256 and 511, must stay distinct and
    // in order.
    EXPECT_EQ(row0, QList<int>({0, 255, 256, 511, 701, 702, 16383}));

    p.setCellText(256, 0, QString());
    p.setCellText(3, 1048575, QString());
    EXPECT_EQ(p.cellText(0, 0), "c0r0");
    EXPECT_EQ(p.cellText(511, 0), "c511r0");
    // Removing the cell in row 1048575 leaves row 65536 as the highest, so there are 65537 rows.
    // Column 16383 still holds text, so the width is unchanged.
    EXPECT_EQ(p.rowCount(), 65537);
}

// Whether a cell shows a text is kept with the cell; rewriting the page's
// text store (after many replaced texts) must not lose it.
TEST(Page, TextStoreCompactionKeepsWhichCellsShowText)
{
    Workbook b;
    Page &p = b.page(0);
    // A number whose text is empty: it keeps its value but shows nothing.
    p.setCellNumber(2, 70000, 42, QString()); // a value shown as nothing
    p.setCellText(300, 70000, "shown");
    p.setCellNumber(301, 70000, 7, "7");
    const QString big(300000, QLatin1Char('x'));
    for (int i = 0; i < 12; ++i) // several MB of replaced texts
        p.setCellText(0, 0, big + QString::number(i));
    // Twelve 300000-character texts replace one another in one cell; memoryUsed must stay below 4
    // MiB (4 << 20 bytes).
    EXPECT_LT(p.memoryUsed(), size_t(4) << 20) << "the store was not compacted";
    EXPECT_EQ(p.cellText(300, 70000), "shown");
    EXPECT_EQ(p.cellText(301, 70000), "7");
    EXPECT_EQ(p.cellNumber(301, 70000), 7.0);
    EXPECT_EQ(p.cellText(2, 70000), "");
    EXPECT_EQ(p.cellNumber(2, 70000), 42.0);
    // The highest column with text is 301, so there are 302 columns; the text-less number at
    // column 2 plays no part.
    EXPECT_EQ(p.columnCount(), 302);
    p.setCellText(0, 0, QString());
    p.setCellText(300, 70000, QString());
    p.setCellText(301, 70000, QString());
    // The value shown as nothing is no content.
    EXPECT_EQ(p.rowCount(), 0);
    EXPECT_EQ(p.columnCount(), 0);
}
