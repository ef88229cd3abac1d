#pragma once
// Which reader and writer a workbook file goes through: read by what the
// file holds, written by the name's extension.

#include "workbook/Workbook.h"

#include <QByteArray>
#include <QString>

namespace WorkbookFile {
// The most characters a cell of an .xls, .xlsx or .ods file keeps.
constexpr int MaxCellText = 32767;
// Reads `path` into `book` with the reader its content calls for and says
// which it was. A file that is no zip goes to the .xls reader, whose message
// says what it is not. Throws XlsError.
FileFormat read(const QString &path, Workbook &book);
FileFormat readBytes(const QByteArray &data, Workbook &book);
// .xlsx for a name ending ".xlsx" (any case), otherwise .xls. Throws XlsError.
void write(const Workbook &book, const QString &path);
FileFormat formatForName(const QString &path);
// Before a writer starts: throws XlsError naming the first cell whose text is
// longer than `maxText` characters; `holder` is what keeps at most that many
// ("a spreadsheet cell").
void checkCellTexts(const Workbook &book, int maxText, const QString &holder);

// Collects, page by page, the cells whose text a reader cut to MaxCellText,
// and tells the workbook one warning per page that had any.
class CutTexts {
public:
    // `count` cells starting at that cell (a repeated cell) were cut.
    void note(int col, int row, qint64 count = 1);
    // The page read last is complete: its warning, if any, goes to `book`.
    void endPage(Workbook &book, const QString &caption);

private:
    qint64 m_count = 0;
    int m_col = 0, m_row = 0;
};
} // namespace WorkbookFile
