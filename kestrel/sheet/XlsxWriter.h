#pragma once
// Office Open XML (.xlsx) writer through libxlsxwriter.

#include <QByteArray>
#include <QString>

class Workbook;

namespace XlsxWriter {
// The whole file as bytes. Throws XlsError.
QByteArray toBytes(const Workbook &book);
} // namespace XlsxWriter
