#pragma once
// Office Open XML (.xlsx) writer through libxlsxwriter.

#include <QByteArray>
#include <QString>

class Workbook;

namespace XlsxWriter {
// The whole file as bytes. Throws XlsError.
QByteArray toBytes(const Workbook &book);
// Writes the file so that a failed save leaves an existing file whole.
// Throws XlsError.
void writeFile(const Workbook &book, const QString &path);
} // namespace XlsxWriter
