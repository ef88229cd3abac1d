#pragma once
#include "common/KException.h"

// A workbook file that cannot be read or written. Read errors say which kind
// of workbook the file is not readable as, and why.
class XlsError : public KException {
public:
    explicit XlsError(const QString &message) : KException(message, QStringLiteral("EXlsError")) {}
    // "The file is not a readable Excel 97 workbook: <why>"
    static XlsError unreadable(const QString &why)
    {
        return XlsError(QStringLiteral("The file is not a readable Excel 97 workbook: %1").arg(why));
    }
    // "The file is not a readable Excel workbook (.xlsx): <why>"
    static XlsError unreadableXlsx(const QString &why)
    {
        return XlsError(QStringLiteral("The file is not a readable Excel workbook (.xlsx): %1").arg(why));
    }
    // "The file is not a readable OpenDocument spreadsheet (.ods): <why>"
    static XlsError unreadableOds(const QString &why)
    {
        return XlsError(QStringLiteral("The file is not a readable OpenDocument spreadsheet (.ods): %1").arg(why));
    }
};
