#pragma once
// Office Open XML (.xlsx) writer through libxlsxwriter.

#include <QByteArray>
#include <QString>
#include <QStringList>

class Workbook;

namespace XlsxWriter {
// The whole file as bytes. Throws XlsError.
QByteArray toBytes(const Workbook &book);
// Sheet names every spreadsheet program accepts: at most 31 characters, none
// of []:*?/\, not empty, unique regardless of case.
QStringList safeSheetNames(const Workbook &book);
} // namespace XlsxWriter
