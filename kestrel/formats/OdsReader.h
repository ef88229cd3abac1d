#pragma once
// OpenDocument spreadsheets (.ods) read as streams into the workbook model.

#include <QByteArray>
#include <QString>

class Workbook;

namespace OdsReader {
// Reads the file into `book` (which should be fresh). Throws XlsError.
void readFile(const QString &path, Workbook &book);
// Reads an .ods file held in memory. Throws XlsError.
void readBytes(const QByteArray &data, Workbook &book);
} // namespace OdsReader
