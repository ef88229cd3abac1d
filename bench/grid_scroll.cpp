// Scrolling the grid through a page of 20,000 rows x 20 columns of mixed
// text and numbers: the time to show one screen after a page-down step, set
// against the same grid over an empty page (grid lines and headers only), and
// the time to lay a freshly loaded workbook out. The same past row 1,000,000
// of a full-size page, and laying out a page with a height on every one of
// its 1,048,576 rows.
#include "sheetview/SheetGridView.h"
#include "workbook/Workbook.h"

#include <QApplication>
#include <QScrollBar>
#include <algorithm>
#include "support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kRows = 20000;
constexpr int kCols = 20;

void fill(Workbook &book)
{
    Page &p = book.page(0);
    CellStyle head;
    head.bold = true;
    head.fillColor = QColor(0xDD, 0xEB, 0xF7);
    for (int c = 0; c < kCols; ++c) {
        p.setCellText(c, 0, QStringLiteral("Param %1|V").arg(c));
        p.setCellStyle(c, 0, head);
    }
    for (int r = 1; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (c % 2)
                p.setCellNumber(c, r, r * 0.25 + c, QString::number(r * 0.25 + c));
            else
                p.setCellText(c, r, QStringLiteral("BC%1-%2 SOT-23").arg(r).arg(c));
        }
}

// A grid of the usual window size, shown and laid out.
void showOnScreen(SheetGridView &view)
{
    view.resize(952, 700);
    view.show();
    QApplication::processEvents();
}

// Page-down steps from row `from`, starting there again past row `to`.
void scrollThrough(benchmark::State &state, Workbook &book, int from, int to)
{
    SheetGridView view(&book);
    showOnScreen(view);
    QScrollBar *sb = view.verticalScrollBar();
    to = std::min(to, sb->maximum());
    int v = from;
    for (auto _ : state) {
        v += sb->pageStep();
        if (v > to)
            v = from;
        sb->setValue(v);
        view.viewport()->repaint();
    }
}

void scrollPages(benchmark::State &state, bool filled)
{
    Workbook book;
    if (filled)
        fill(book);
    scrollThrough(state, book, 0, kRows);
    state.SetLabel(filled ? "20,000 x 20 filled" : "empty page");
}

void BM_ScrollPageFilled(benchmark::State &state) { scrollPages(state, true); }
void BM_ScrollPageEmpty(benchmark::State &state) { scrollPages(state, false); }

void BM_ShowLoadedWorkbook(benchmark::State &state)
{
    Workbook book, source;
    fill(book);
    fill(source);
    book.page(0).setActiveCell(3, kRows / 2); // the grid scrolls to it
    source.page(0).setActiveCell(3, kRows / 2);
    SheetGridView view(&book);
    showOnScreen(view);
    for (auto _ : state) {
        book.replaceWith(source); // swaps two full workbooks
        view.viewport()->repaint();
    }
}

// The last 48,576 rows of a full-size page filled like the page above.
constexpr int kDeepFrom = 1000000;
void fillDeep(Workbook &book)
{
    Page &p = book.page(0);
    for (int r = kDeepFrom; r < Page::MaxRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            if (c % 2)
                p.setCellNumber(c, r, r * 0.25 + c, QString::number(r * 0.25 + c));
            else
                p.setCellText(c, r, QStringLiteral("BC%1-%2 SOT-23").arg(r).arg(c));
        }
}

void BM_ScrollPageDeep(benchmark::State &state)
{
    Workbook book;
    fillDeep(book);
    scrollThrough(state, book, kDeepFrom, Page::MaxRows);
    state.SetLabel("rows 1,000,001 to 1,048,576 filled");
}

// Jumping between the first and the last row, as Ctrl+Home / Ctrl+End do.
void BM_JumpFirstToLastRow(benchmark::State &state)
{
    Workbook book;
    fillDeep(book);
    SheetGridView view(&book);
    showOnScreen(view);
    bool last = false;
    for (auto _ : state) {
        last = !last;
        book.page(0).setActiveCell(3, last ? Page::MaxRows - 1 : 0);
        view.viewport()->repaint();
    }
}

// A file that gives every row a height (as some writers do) being shown.
void BM_ShowMillionRowHeights(benchmark::State &state)
{
    Workbook book, source;
    for (Workbook *b : {&book, &source}) {
        Page &p = b->page(0);
        for (int r = 0; r < Page::MaxRows; ++r)
            p.setRowHeight(r, 18 + (r % 3 == 0));
        p.setCellText(0, Page::MaxRows - 1, "last");
        p.setActiveCell(0, Page::MaxRows - 1);
    }
    SheetGridView view(&book);
    showOnScreen(view);
    for (auto _ : state) {
        book.replaceWith(source);
        QApplication::processEvents();
        view.viewport()->repaint();
    }
}

} // namespace

BENCHMARK(BM_ScrollPageDeep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JumpFirstToLastRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMillionRowHeights)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollPageFilled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollPageEmpty)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowLoadedWorkbook)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) { return runWidgetBenchmarks(argc, argv); }
