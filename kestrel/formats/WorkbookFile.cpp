/*
 * Picks the reader for a workbook from what the file holds, and the writer from the name's
 * extension. zipKind opens the input as a zip package and decides by its mimetype entry and entry
 * names; anything that is not a zip goes to the .xls reader. read and readBytes run the chosen
 * reader inside bounded, which caps the workbook's held memory at the process-wide limit and turns
 * running out into an XlsError that names the file. The file also holds helpers the readers share:
 * row heights, per-page warnings about cut texts, and a compact shared-string table whose bytes
 * count against the workbook. Workbook's own load and save are defined here so that the model
 * needs no format.
 */
#include "formats/WorkbookFile.h"

#include "formats/OdsReader.h"
#include "formats/XlsError.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"
#include "formats/XlsxReader.h"
#include "formats/XlsxWriter.h"
#include "formats/ZipXml.h"

#include <QFile>
#include <atomic>
#include <new>
#include <cerrno>
#include <sys/stat.h>

namespace {

// Marked [[noreturn]] so that zipKind can end on a call to it without a return statement.
[[noreturn]] void notASpreadsheet(const QString &why)
{
    throw XlsError(QStringLiteral("The file is not a readable spreadsheet (.xls, .xlsx or .ods): %1").arg(why));
}

// The kind of zip package; Xls when it is no zip at all.
FileFormat zipKind(const QString &path, const QByteArray *data)
{
    // Any complaint that Package passes to this callback becomes the same "not a readable
    // spreadsheet" error.
    zipxml::Package pkg(path, data, [](const QString &why) { notASpreadsheet(why); });
    if (!pkg.isZip())
        return FileFormat::Xls;
    // The mimetype entry is checked first, and only its first 256 bytes are read. An OpenDocument
    // package of another kind is refused with its mime type named, instead of falling through to
    // the entry checks below.
    if (pkg.has(QStringLiteral("mimetype"))) {
        const QByteArray mime = pkg.readAll(QStringLiteral("mimetype"), 256).trimmed();
        if (mime == "application/vnd.oasis.opendocument.spreadsheet")
            return FileFormat::Ods;
        if (mime.startsWith("application/vnd.oasis.opendocument."))
            notASpreadsheet(QStringLiteral("it is an OpenDocument file of another kind (%1)").arg(QString::fromLatin1(mime)));
    }
    // Either entry is enough for Xlsx. A package with no mimetype entry but with content.xml is
    // then taken as Ods.
    if (pkg.has(QStringLiteral("[Content_Types].xml")) || pkg.has(QStringLiteral("xl/workbook.xml")))
        return FileFormat::Xlsx;
    if (pkg.has(QStringLiteral("content.xml")))
        return FileFormat::Ods;
    notASpreadsheet(QStringLiteral("it is a zip archive holding neither an Excel workbook nor an OpenDocument spreadsheet"));
}

// Held in an atomic so that heldLimit and setHeldLimit may be called from different threads. It
// starts at MaxHeldBytes, which is 2^30 bytes.
std::atomic<qint64> g_heldLimit{WorkbookFile::MaxHeldBytes};

// Runs a reader with the workbook's memory bounded; what cannot be held
// becomes a clear error naming the file.
template <class F>
void bounded(const QString &path, Workbook &book, F &&readIt)
{
    // The destructor runs on every way out of bounded, including an exception thrown by the
    // reader, and sets the workbook's limit back to 0.
    struct Unlimit {
        Workbook &book;
        ~Unlimit() { book.limitHeld(0); }
    } unlimit{book};
    book.limitHeld(WorkbookFile::heldLimit());
    // Bytes read from memory have no path, so their messages say "The workbook".
    const QString name = path.isEmpty() ? QStringLiteral("The workbook") : QStringLiteral("\"%1\"").arg(path);
    try {
        readIt();
    } catch (const HeldLimitExceeded &e) {
        // The limit is shown in MB by shifting out 20 bits. For example, 1 << 30 bytes prints as
        // 1024.
        throw XlsError(QStringLiteral("%1 is too large to open: its cells, texts and styles would take more than "
                                      "%2 MB of memory, the most a workbook may take")
                           .arg(name, QString::number(e.limit() >> 20)));
    } catch (const std::bad_alloc &) {
        throw XlsError(QStringLiteral("%1 cannot be opened: there is not enough memory to hold it").arg(name));
    }
}

} // namespace

qint64 WorkbookFile::heldLimit() { return g_heldLimit; }

void WorkbookFile::setHeldLimit(qint64 bytes) { g_heldLimit = bytes; }

FileFormat WorkbookFile::read(const QString &path, Workbook &book)
{
    // Only a regular file: a pipe would hang the first read until some
    // other program writes to it, and a device may never end.
    struct stat st {};
    errno = 0;
    // errno is cleared first so that a failed stat that leaves errno unset is reported as EIO
    // rather than as a stale error code.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, qt_error_string(errno ? errno : EIO)));
    if (S_ISDIR(st.st_mode))
        throw XlsError(QStringLiteral("Cannot open \"%1\": it is a folder, not a file").arg(path));
    if (!S_ISREG(st.st_mode))
        throw XlsError(QStringLiteral("Cannot open \"%1\": it is not a regular file (a pipe or a device)").arg(path));
    // Detection happens before bounded, so its errors are thrown as they are. Only the reader's
    // work runs under the memory limit.
    const FileFormat f = zipKind(path, nullptr);
    bounded(path, book, [&] {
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
    });
    // Returns the format chosen by the content, whatever the name's extension says. loadFromFile
    // stores it.
    return f;
}

FileFormat WorkbookFile::readBytes(const QByteArray &data, Workbook &book)
{
    // An empty path together with the bytes makes zipKind look at the data in memory; messages
    // then say "The workbook".
    const FileFormat f = zipKind(QString(), &data);
    bounded(QString(), book, [&] {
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
    });
    return f;
}

FileFormat WorkbookFile::formatForName(const QString &path)
{
    // Only ".xlsx" is recognised. A name ending ".ods", or with no extension, gets Xls.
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
    // Pages are scanned in order, and the first over-long cell throws. The sizes compared are
    // QString lengths, that is UTF-16 code units.
    for (int i = 0; i < book.pageCount(); ++i) {
        const Page &p = book.page(i);
        p.forEachCellView([&](int row, const CellView &c) {
            if (c.text.size() > maxText)
                throw XlsError(QStringLiteral("Cell %1 on page \"%2\" holds %3 characters; %4 holds at most %5")
                                   .arg(Page::cellName(c.col, row), p.caption(), QString::number(c.text.size()),
                                        holder, QString::number(maxText)));
        });
    }
}

void WorkbookFile::readRowHeight(Page &page, int row, int pixels)
{
    // A height is stored when it differs from the page default, or when the row already has one. A
    // later value equal to the default therefore still replaces an earlier one. For example, with
    // a default of 20, row 5 set to 30 and then to 20 ends at 20, while a row first given 20
    // stores nothing.
    if (pixels != page.defaultRowHeight() || page.rowHeights().contains(row))
        page.setRowHeight(row, pixels);
}

void WorkbookFile::CutTexts::note(int col, int row, qint64 count)
{
    // Only the first cut cell of the page is remembered; later notes only add to the count.
    if (m_count == 0) {
        m_col = col;
        m_row = row;
    }
    // A repeated cell counts once per repetition. For example, note(c, r, 10) adds 10.
    m_count += count;
}

// One cell gives a warning naming that cell; several give the count and name the first one. A page
// with none adds nothing.
void WorkbookFile::CutTexts::endPage(Workbook &book, const QString &caption)
{
    // One argument list: a caption may hold "%1" itself.
    if (m_count == 1)
        book.addLoadWarning(QStringLiteral("Page \"%1\": the text of cell %2 was longer than %3 characters and "
                                           "was cut to that length")
                                .arg(caption, Page::cellName(m_col, m_row), QString::number(MaxCellText)));
    else if (m_count > 1)
        book.addLoadWarning(QStringLiteral("Page \"%1\": the texts of %2 cells (the first %3) were longer than %4 "
                                           "characters and were cut to that length")
                                .arg(caption, QString::number(m_count), Page::cellName(m_col, m_row),
                                     QString::number(MaxCellText)));
    // Reset so that the next page starts its own count.
    m_count = 0;
}

// Workbook's own file calls live here, with the readers and writers they
// choose between, so that the model needs no format.
void Workbook::loadFromFile(const QString &path)
{
    // Reading goes into a fresh workbook. A failed read therefore throws before replaceWith, and
    // this workbook, its path and its format stay as they were.
    Workbook loaded;
    const FileFormat format = WorkbookFile::read(path, loaded);
    replaceWith(loaded);
    m_fileFormat = format;
    m_filePath = path;
    // The warnings collected while reading are taken over from the loaded copy.
    m_loadWarnings = loaded.m_loadWarnings;
}

void Workbook::saveToFile(const QString &path) const { WorkbookFile::write(*this, path); }

void WorkbookFile::SharedTexts::reserve(size_t n)
{
    // The entries' memory is charged to the workbook before the vector grows.
    m_book.chargeHeld(qint64(n * sizeof(Entry)));
    m_entries.reserve(n);
}

bool WorkbookFile::SharedTexts::add(QStringView s)
{
    // The index of a cut string is its position before the push below, which is what cut(i) later
    // checks.
    if (s.size() > MaxCellText) {
        s.truncate(MaxCellText);
        m_cut.insert(m_entries.size());
    }
    bool latin1 = true;
    // A string is stored one byte per character only if every UTF-16 unit fits in 0xFF; otherwise
    // it takes two bytes per unit.
    for (QChar c : s)
        if (c.unicode() > 0xFF) {
            latin1 = false;
            break;
        }
    // One byte extra allows for the padding byte a UTF-16 string may need. For example, "abc"
    // counts 4 and "Ω" counts 3.
    const size_t bytes = size_t(s.size()) * (latin1 ? 1 : 2) + 1;
    // Offsets are stored as quint32. Past that range the string is not added and the caller gets
    // false.
    if (m_bytes.size() + bytes > 0xFFFFFFFFu)
        return false;
    m_book.chargeHeld(qint64(bytes + sizeof(Entry)));
    // Each UTF-16 string starts at an even offset so that its units are 2-byte aligned relative to
    // the buffer's start, as at() reads them.
    if (!latin1 && (m_bytes.size() & 1))
        m_bytes.push_back(0); // UTF-16 characters stay aligned
    const size_t offset = m_bytes.size();
    if (latin1) {
        for (QChar c : s)
            m_bytes.push_back(char(c.unicode()));
    } else {
        const char *p = reinterpret_cast<const char *>(s.utf16());
        m_bytes.insert(m_bytes.end(), p, p + s.size() * 2);
    }
    // A size fits the 31-bit field because it is at most MaxCellText.
    m_entries.push_back({quint32(offset), quint32(s.size()), latin1});
    return true;
}

void WorkbookFile::SharedTexts::squeeze()
{
    // Drops spare capacity once the table is complete, since the table lives for the whole read.
    m_bytes.shrink_to_fit();
    m_entries.shrink_to_fit();
}

QAnyStringView WorkbookFile::SharedTexts::at(size_t i) const
{
    const Entry &e = m_entries[i];
    // The returned view points into m_bytes, so a later add that grows the vector can move the
    // buffer under it.
    if (e.latin1)
        return QLatin1StringView(m_bytes.data() + e.offset, qsizetype(e.size));
    return QStringView(reinterpret_cast<const char16_t *>(m_bytes.data() + e.offset), qsizetype(e.size));
}
