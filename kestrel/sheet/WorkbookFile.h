#pragma once
// Which reader and writer a workbook file goes through: read by what the
// file holds, written by the name's extension.

#include "sheet/Workbook.h"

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
} // namespace WorkbookFile
