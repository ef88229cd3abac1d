#pragma once
// What each workbook reader target does with its input: any byte string must
// load or fail with XlsError: no crash, no hang, no unbounded allocation.
// What loads is read cell by cell, as the grid and the tools would, and
// saved as .xlsx.
#include "formats/XlsError.h"
#include "formats/XlsxWriter.h"
#include "workbook/Workbook.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Reads every stored cell the way the program does; returns a value that
// depends on all of them, so that nothing is optimised away, and counts them.
// Texts are copied out only up to a budget of characters: one shared text of
// 32,767 characters behind 100,000 cells is a few bytes of file but gigabytes
// of copies, which no screen of the grid makes.
constexpr std::size_t TextBudget = std::size_t(8) << 20;

inline std::size_t touchEveryCell(const Workbook &book, std::size_t &cells, std::size_t &textChars)
{
    std::size_t sum = 0;
    cells = 0;
    textChars = 0;
    QString buffer;
    for (int i = 0; i < book.pageCount(); ++i) {
        const Page &p = book.page(i);
        sum += std::size_t(p.rowCount()) + std::size_t(p.columnCount());
        p.forEachCell([&](int row, const Cell &cell) {
            ++cells;
            if (textChars < TextBudget) {
                const std::size_t n = std::size_t(p.cellTextInto(cell.col, row, buffer).size());
                textChars += n;
                sum += n + std::size_t(p.cellText(cell.col, row).size());
            }
            sum += std::size_t(p.cellKind(cell.col, row));
            sum += p.cellNumber(cell.col, row).has_value();
            sum += std::size_t(p.cellStyle(cell.col, row).fontHeight);
        });
    }
    return sum;
}

inline int readSheetInput(void (*readBytes)(const QByteArray &, Workbook &), const uint8_t *data, size_t size)
{
    Workbook book;
    // Bounded as the program bounds a read, lower so that a run keeps
    // within scripts/fuzz.sh's -rss_limit_mb.
    book.limitHeld(qint64(512) << 20);
    try {
        readBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), book);
    } catch (const XlsError &) {
        return 0;
    } catch (const HeldLimitExceeded &) {
        return 0;
    }
    std::size_t cells = 0;
    std::size_t textChars = 0;
    volatile std::size_t sink = touchEveryCell(book, cells, textChars);
    (void)sink;
    // A few bytes can repeat a cell into millions, or a long text into
    // gigabytes; writing those would only spend the time one input has.
    if (cells > 200000 || textChars >= TextBudget)
        return 0;
    try {
        (void)XlsxWriter::toBytes(book);
    } catch (const XlsError &) {
        // A workbook the writer refuses says why.
    }
    return 0;
}
