#include "formats/WorkbookFile.h"

#include "formats/OdsReader.h"
#include "formats/XlsError.h"
#include "formats/XlsJson.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"
#include "formats/XlsxReader.h"
#include "formats/XlsxWriter.h"
#include "formats/ZipXml.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace {

[[noreturn]] void notASpreadsheet(const QString &why)
{
    throw XlsError(QStringLiteral("The file is not a readable spreadsheet (.xls, .xlsx or .ods): %1").arg(why));
}

// The kind of zip package; Xls when it is no zip at all.
FileFormat zipKind(const QString &path, const QByteArray *data)
{
    zipxml::Package pkg(path, data, [](const QString &why) { notASpreadsheet(why); });
    if (!pkg.isZip())
        return FileFormat::Xls;
    if (pkg.has(QStringLiteral("mimetype"))) {
        const QByteArray mime = pkg.readAll(QStringLiteral("mimetype"), 256).trimmed();
        if (mime == "application/vnd.oasis.opendocument.spreadsheet")
            return FileFormat::Ods;
        if (mime.startsWith("application/vnd.oasis.opendocument."))
            notASpreadsheet(QStringLiteral("it is an OpenDocument file of another kind (%1)").arg(QString::fromLatin1(mime)));
    }
    if (pkg.has(QStringLiteral("[Content_Types].xml")) || pkg.has(QStringLiteral("xl/workbook.xml")))
        return FileFormat::Xlsx;
    if (pkg.has(QStringLiteral("content.xml")))
        return FileFormat::Ods;
    notASpreadsheet(QStringLiteral("it is a zip archive holding neither an Excel workbook nor an OpenDocument spreadsheet"));
}

} // namespace

FileFormat WorkbookFile::read(const QString &path, Workbook &book)
{
    // Only a regular file: a pipe would hang the first read until some
    // other program writes to it, and a device may never end.
    struct stat st {};
    errno = 0;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, qt_error_string(errno ? errno : EIO)));
    if (S_ISDIR(st.st_mode))
        throw XlsError(QStringLiteral("Cannot open \"%1\": it is a folder, not a file").arg(path));
    if (!S_ISREG(st.st_mode))
        throw XlsError(QStringLiteral("Cannot open \"%1\": it is not a regular file (a pipe or a device)").arg(path));
    const FileFormat f = zipKind(path, nullptr);
    switch (f) {
    case FileFormat::Xlsx:
        XlsxReader::readFile(path, book);
        break;
    case FileFormat::Ods:
        OdsReader::readFile(path, book);
        break;
    case FileFormat::Xls:
        XlsReader::readFile(path, book);
        break;
    }
    return f;
}

FileFormat WorkbookFile::readBytes(const QByteArray &data, Workbook &book)
{
    const FileFormat f = zipKind(QString(), &data);
    switch (f) {
    case FileFormat::Xlsx:
        XlsxReader::readBytes(data, book);
        break;
    case FileFormat::Ods:
        OdsReader::readBytes(data, book);
        break;
    case FileFormat::Xls:
        XlsReader::readBytes(data, book);
        break;
    }
    return f;
}

FileFormat WorkbookFile::formatForName(const QString &path)
{
    return path.endsWith(QLatin1StringView(".xlsx"), Qt::CaseInsensitive) ? FileFormat::Xlsx : FileFormat::Xls;
}

void WorkbookFile::write(const Workbook &book, const QString &path)
{
    if (formatForName(path) == FileFormat::Xlsx)
        XlsxWriter::writeFile(book, path);
    else
        XlsWriter::writeFile(book, path);
}

void WorkbookFile::checkCellTexts(const Workbook &book, int maxText, const QString &holder)
{
    for (int i = 0; i < book.pageCount(); ++i) {
        const Page &p = book.page(i);
        p.forEachCellView([&](int row, const CellView &c) {
            if (c.text.size() > maxText)
                throw XlsError(QStringLiteral("Cell %1 on page \"%2\" holds %3 characters; %4 holds at most %5")
                                   .arg(XlsJson::cellRef(c.col, row), p.caption(), QString::number(c.text.size()),
                                        holder, QString::number(maxText)));
        });
    }
}

void WorkbookFile::CutTexts::note(int col, int row, qint64 count)
{
    if (m_count == 0) {
        m_col = col;
        m_row = row;
    }
    m_count += count;
}

void WorkbookFile::CutTexts::endPage(Workbook &book, const QString &caption)
{
    // One argument list: a caption may hold "%1" itself.
    if (m_count == 1)
        book.addLoadWarning(QStringLiteral("Page \"%1\": the text of cell %2 was longer than %3 characters and "
                                           "was cut to that length")
                                .arg(caption, XlsJson::cellRef(m_col, m_row), QString::number(MaxCellText)));
    else if (m_count > 1)
        book.addLoadWarning(QStringLiteral("Page \"%1\": the texts of %2 cells (the first %3) were longer than %4 "
                                           "characters and were cut to that length")
                                .arg(caption, QString::number(m_count), XlsJson::cellRef(m_col, m_row),
                                     QString::number(MaxCellText)));
    m_count = 0;
}

// Workbook's own file calls live here, with the readers and writers they
// choose between, so that the model needs no format.
void Workbook::loadFromFile(const QString &path)
{
    Workbook loaded;
    const FileFormat format = WorkbookFile::read(path, loaded);
    replaceWith(loaded);
    m_fileFormat = format;
    m_filePath = path;
    m_loadWarnings = loaded.m_loadWarnings;
}

void Workbook::saveToFile(const QString &path) const { WorkbookFile::write(*this, path); }
