// A sheet of a million rows x 10 columns of numbers and short texts, as a
// supplier's .xlsx brings it.
//   bench_big_sheet --make FILE.xlsx [ROWS]   writes it with our .xlsx writer
//   bench_big_sheet --window FILE.xlsx        times what a person waits for in
//                                             the window: opening it into the
//                                             grid, going to the last row and
//                                             a fill-down of its sparse column
// bench/compare_big_xlsx.sh runs both and measures `xlstool csv` beside
// ssconvert on the same file.
#include "sheetview/SheetGridView.h"
#include "tools/ColumnTools.h"
#include "workbook/Workbook.h"
#include "support/Resident.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int Cols = 10;
constexpr int GroupEvery = 10; // the last column holds a text every 10th row

// Column by column: repeated texts (shared strings), unique short texts,
// whole numbers, decimals with and without a format, and a sparse column
// that the fill-down completes.
void fill(Workbook &book, int rows)
{
    Page &p = book.page(0);
    p.setCaption(QStringLiteral("Parts"));
    CellStyle money;
    money.numberFormat = QStringLiteral("#,##0.00");
    const quint32 moneyStyle = book.styleIndex(money);
    static const char *const cases[] = {"SOT-23", "SOT-223", "TO-92", "SOIC-8", "DIP-14", "QFN-32"};
    QString shown;
    for (int r = 0; r < rows; ++r) {
        p.putText(r, 0, CellKind::Text, 0, QStringLiteral("Family %1").arg(r % 50));
        p.putText(r, 1, CellKind::Text, 0, QStringLiteral("RC%1").arg(r));
        p.putNumber(r, 2, r * 10 + 2, 0, QString::number(r * 10 + 2));
        const double money2 = r * 1.25 + 0.1;
        p.putNumber(r, 3, money2, moneyStyle, QString::number(money2, 'f', 2));
        p.putText(r, 4, CellKind::Text, 0, QLatin1StringView(cases[r % 6]));
        p.putNumber(r, 5, r % 1000, 0, QString::number(r % 1000));
        p.putText(r, 6, CellKind::Text, 0, QStringLiteral("L%1/%2").arg(r % 997).arg(r % 13));
        const double quarter = r * 0.25;
        p.putNumber(r, 7, quarter, 0, QString::number(quarter));
        p.putNumber(r, 8, 1000000 - r, 0, QString::number(1000000 - r));
        if (r % GroupEvery == 0)
            p.putText(r, 9, CellKind::Text, 0, QStringLiteral("Grp %1").arg(r / GroupEvery));
    }
    p.squeeze();
}

int make(const char *path, int rows)
{
    Workbook b;
    fill(b, rows);
    b.saveToFile(QString::fromLocal8Bit(path));
    return 0;
}

int window(const char *path)
{
    Workbook book;
    SheetGridView view(&book);
    view.resize(952, 700);
    view.show();
    QApplication::processEvents();
    const long idleKb = residentKb();

    QElapsedTimer t;
    t.start();
    book.loadFromFile(QString::fromLocal8Bit(path));
    QApplication::processEvents();
    view.viewport()->repaint();
    const qint64 openMs = t.elapsed();
    const Page &page = *book.activePage();
    const int rows = page.rowCount(), cols = page.columnCount();
    const long openKb = residentKb();

    // To the last row as Ctrl+End would: the current cell and the view
    // move there and the screen is drawn.
    t.restart();
    QAbstractItemModel *m = view.model();
    const QModelIndex last = m->index(rows - 1, cols - 1);
    view.setCurrentIndex(last);
    view.scrollTo(last);
    QApplication::processEvents();
    view.viewport()->repaint();
    const qint64 scrollMs = t.elapsed();
    const bool atEnd = view.viewport()->rect().contains(view.visualRect(last));

    // The tool as the window runs it: one step of the history, the grid
    // told of the changed block, the screen drawn again.
    t.restart();
    const ToolOutcome out = DuplicateEmptyFromUpCells(*book.activePage());
    QApplication::processEvents();
    view.viewport()->repaint();
    const qint64 fillMs = t.elapsed();
    const long filledKb = residentKb();

    std::printf("page: %d rows x %d columns\n", rows, cols);
    std::printf("open into the grid: %lld ms (%.0f MB more resident memory)\n", (long long)openMs,
                double(openKb - idleKb) / 1024);
    std::printf("to the last row: %lld ms (%s)\n", (long long)scrollMs, atEnd ? "the last cell on screen" : "the last cell NOT on screen");
    std::printf("fill-down of the sparse column: %lld ms, %d cells filled (%.0f MB more with the undo step)\n",
                (long long)fillMs, out.count, double(filledKb - openKb) / 1024);
    std::printf("cell %d,%d after the fill-down: %s\n", cols - 1, rows - 1,
                qPrintable(book.activePage()->cellText(cols - 1, rows - 1)));
    return rows > 0 && atEnd ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--make") == 0) {
        QCoreApplication app(argc, argv);
        return make(argv[2], argc >= 4 ? std::atoi(argv[3]) : 1000000);
    }
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return window(argv[2]);
    }
    std::fputs("usage: bench_big_sheet --make FILE.xlsx [ROWS] | --window FILE.xlsx\n", stderr);
    return 2;
}
