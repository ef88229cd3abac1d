#pragma once
// Which reader and writer a workbook file goes through: read by what the
// file holds, written by the name's extension.

#include "workbook/Workbook.h"

#include <QByteArray>
#include <QSet>
#include <vector>
#include <QString>

namespace WorkbookFile {
// The most characters a cell of an .xls, .xlsx or .ods file keeps.
constexpr int MaxCellText = 32767;
// The most memory a file may make the program hold while it is read: its
// cells and texts and the reader's own tables (styles, shared strings). A
// full page of 65,536 x 256 short texts takes about 330 MB; three fit.
constexpr qint64 MaxHeldBytes = qint64(1) << 30;
// The limit reads keep (MaxHeldBytes unless lowered: the fuzzers run with
// less memory than the program, and tests show a refusal without a
// gigabyte's work).
qint64 heldLimit();
void setHeldLimit(qint64 bytes);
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

// A file's table of shared strings, one byte per character where a string
// allows: it can hold most of a file's text and lives for the whole read.
// Strings are cut to MaxCellText (the cut ones are remembered); what they
// take counts towards the workbook's limit.
class SharedTexts {
public:
    explicit SharedTexts(Workbook &book) : m_book(book) {}
    size_t size() const { return m_entries.size(); }
    void reserve(size_t n);
    // False when the table would pass 4 GB, which no workbook holds.
    bool add(QStringView s);
    void squeeze();
    bool cut(size_t i) const { return m_cut.contains(i); }
    QAnyStringView at(size_t i) const;

private:
    struct Entry {
        quint32 offset;
        quint32 size : 31;
        quint32 latin1 : 1;
    };
    Workbook &m_book;
    std::vector<char> m_bytes;
    std::vector<Entry> m_entries;
    QSet<size_t> m_cut;
};

// A row's height as a file gives it. One as high as the page's default is
// kept as the default: writers that give every row its height would
// otherwise cost an entry per row.
void readRowHeight(Page &page, int row, int pixels);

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
