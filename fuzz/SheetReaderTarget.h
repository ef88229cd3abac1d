#pragma once
// What each workbook reader target does with its input: any byte string must
// load or fail with XlsError: no crash, no hang, no unbounded allocation.
#include "workbook/Workbook.h"
#include "formats/XlsError.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

// Reads the input with `readBytes` and touches what was read, as the grid would.
inline int readSheetInput(void (*readBytes)(const QByteArray &, Workbook &), const uint8_t *data, size_t size)
{
    Workbook book;
    try {
        readBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), book);
        for (int i = 0; i < book.pageCount(); ++i) {
            const Page &p = book.page(i);
            (void)p.rowCount();
            (void)p.columnCount();
        }
    } catch (const XlsError &) {
    }
    return 0;
}
