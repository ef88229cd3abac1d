#pragma once
// Office Open XML workbooks (.xlsx) read as streams into the workbook model.

#include <QByteArray>
#include <QString>

class Workbook;

namespace XlsxReader {
// Reads the file into `book` (which should be fresh). Throws XlsError.
void readFile(const QString &path, Workbook &book);
// Reads an .xlsx file held in memory. Throws XlsError.
void readBytes(const QByteArray &data, Workbook &book);
} // namespace XlsxReader
