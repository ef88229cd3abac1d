/*
 * Turns a Workbook into an .xlsx file through libxlsxwriter. XlsxWriter::toBytes and
 * XlsxWriter::writeFile each make a QTemporaryDir and let Writer::run build the file there. run
 * checks the book, opens a libxlsxwriter workbook, and has writeBook add one worksheet per page.
 * writePage then sets sizes, merges, cells and the selection on each worksheet. Cell formats are
 * made only when a cell first uses a style, and are cached by style index. The result is read back
 * or copied into place before the temporary folder is removed.
 */
#include "formats/XlsxWriter.h"

#include "workbook/SheetNames.h"
#include "workbook/Workbook.h"
#include "formats/WorkbookFile.h"
#include "formats/XlsError.h"
#include "formats/XlsFormat.h"
#include "formats/ZipXml.h"
#include "ui/SafeSave.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Days from 1900-01-01 (1900 system) to 1904-01-01 (1904 system).
constexpr double Days1904 = 1462;

// Every write failure goes through here so its message carries the same prefix; being
// [[noreturn]], callers need no return path after it.
[[noreturn]] void failWrite(const QString &why)
{
    throw XlsError(QStringLiteral("The workbook cannot be written as .xlsx: %1").arg(why));
}

// QColor::rgb() packs 0xAARRGGBB; masking off the alpha byte leaves the 0xRRGGBB value that
// lxw_color_t holds, e.g. opaque red 0xFFFF0000 becomes 0xFF0000.
lxw_color_t rgbOf(const QColor &c) { return lxw_color_t(c.rgb() & 0xFFFFFF); }

// What a cell's text becomes in the file. Characters XML cannot carry (most
// control characters, U+FFFE, U+FFFF, a surrogate without its partner) and
// CR (which XML readers turn into LF) are written as _xHHHH_, as Excel
// does; a text holding such a sequence literally has its underscore escaped.
QByteArray cellUtf8(QStringView text)
{
    // Accepts BMP characters outside the surrogate range and below U+FFFE, plus tab and LF; CR
    // (0x0D) and the other controls fail here and are escaped below.
    auto plain = [](char16_t c) {
        return (c >= 0x20 && c < 0xD800) || (c >= 0xE000 && c < 0xFFFE) || c == u'\t' || c == u'\n';
    };
    // Fast path: scan up to the first character that needs work, with '_' stopping the scan too; a
    // text such as "Total 12" is returned as plain UTF-8 without building a copy.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && plain(text[i].unicode()) && text[i] != u'_')
        ++i;
    if (i == n)
        return text.toUtf8();
    QString out;
    out.reserve(n + 16);
    out.append(text.left(i));
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        char16_t code;
        // A literal "_x0041_" gets its underscore written as "_x005F_", followed by the plain
        // "x0041_", so a reader decodes it back to "_x0041_" rather than to "A".
        if (c == u'_' && zipxml::ooxmlEscapeAt(text, i, code)) {
            out.append(QLatin1StringView("_x005F_"));
        } else if (plain(c)) {
            out.append(QChar(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out.append(text.mid(i, 2));
            ++i;
        } else {
            // Four uppercase hex digits, high nibble first: CR (0x000D) becomes "_x000D_" and
            // U+FFFF becomes "_xFFFF_".
            static const char hex[] = "0123456789ABCDEF";
            out.append(QLatin1StringView("_x"));
            for (int shift = 12; shift >= 0; shift -= 4)
                out.append(QLatin1Char(hex[(c >> shift) & 0xF]));
            out.append(u'_');
        }
    }
    return out.toUtf8();
}

// Font names and number formats go into attributes, which have no escape
// for what XML cannot carry; a damaged .xls can still bring such characters.
QByteArray attributeUtf8(const QString &text)
{
    // Unlike cellUtf8, unwritable characters are dropped, not escaped: everything below 0x20 (tab
    // and LF included), lone surrogates, U+FFFE and U+FFFF.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.mid(i, 2));
            ++i;
        } else if (c >= 0x20 && !QChar::isSurrogate(c) && c < 0xFFFE) {
            out.append(QChar(c));
        }
    }
    return out.toUtf8();
}

// Holds the book by reference, the libxlsxwriter handle for the file being built, and two caches
// indexed by style: the lxw_format made for it and whether its number format is a date.
class Writer {
public:
    explicit Writer(const Workbook &book) : m_book(book) {}

    // Writes the file into `dir` (the library writes only to a path of its
    // own) and returns its path there.
    QString run(const QTemporaryDir &dir)
    {
        // Both checks run before the library is started, so a refused book creates no file in the
        // temporary folder.
        if (m_book.pageCount() == 0)
            throw XlsError(QStringLiteral("A workbook without pages cannot be saved"));
        checkLimits();
        if (!dir.isValid())
            failWrite(QStringLiteral("no temporary folder (%1)").arg(dir.errorString()));
        const QString tmp = dir.filePath(QStringLiteral("book.xlsx"));
        const QByteArray tmpName = QFile::encodeName(tmp);
        const QByteArray tmpDir = QFile::encodeName(dir.path());
        // With constant_memory off, libxlsxwriter keeps the sheet in memory, so cells and merges
        // need not arrive in row order; its own scratch files go into the same temporary folder,
        // and tmpDir stays alive until workbook_close.
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        options.tmpdir = const_cast<char *>(tmpDir.constData());
        m_wb = workbook_new_opt(tmpName.constData(), &options);
        if (!m_wb)
            failWrite(QStringLiteral("the writer could not start"));
        try {
            writeBook();
        } catch (...) {
            workbook_close(m_wb); // frees it; the half-written temporary goes with the folder
            throw;
        }
        // Errors while assembling the zip only show up when the workbook is closed, so its result
        // is checked; m_wb is cleared because close also frees it.
        const lxw_error err = workbook_close(m_wb);
        m_wb = nullptr;
        if (err != LXW_NO_ERROR)
            failWrite(QString::fromUtf8(lxw_strerror(err)));
        return tmp;
    }

private:
    void checkLimits() const
    {
        WorkbookFile::checkCellTexts(m_book, WorkbookFile::MaxCellText, QStringLiteral("a spreadsheet cell"));
    }

    // An index past the book's styles falls back to style 0. The cache grows to the style count,
    // and each format is made once and reused by every cell with that style.
    lxw_format *format(quint32 styleIndex)
    {
        if (styleIndex >= quint32(m_book.styleCount()))
            styleIndex = 0;
        if (m_formats.size() < size_t(m_book.styleCount()))
            m_formats.resize(size_t(m_book.styleCount()), nullptr);
        lxw_format *&f = m_formats[styleIndex];
        if (f)
            return f;
        const CellStyle &s = m_book.style(styleIndex);
        f = workbook_add_format(m_wb);
        format_set_font_name(f, attributeUtf8(s.fontName).constData());
        // fontHeight is divided by 20 to give points, so 220 becomes an 11-point font.
        format_set_font_size(f, s.fontHeight / 20.0);
        if (s.bold)
            format_set_bold(f);
        if (s.italic)
            format_set_italic(f);
        if (s.underline)
            format_set_underline(f, LXW_UNDERLINE_SINGLE);
        if (s.strikeOut)
            format_set_font_strikeout(f);
        if (s.fontColor.isValid())
            format_set_font_color(f, rgbOf(s.fontColor));
        if (s.fillColor.isValid()) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, rgbOf(s.fillColor));
        }
        // The alignment enums run in the same order.
        format_set_align(f, uint8_t(s.hAlign));
        // Indexed by the VAlign value, so the order must match that enum: Top, Center, Bottom,
        // Justify; Bottom is skipped as it is the file's default.
        static const uint8_t vAlign[] = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                         LXW_ALIGN_VERTICAL_BOTTOM, LXW_ALIGN_VERTICAL_JUSTIFY};
        if (s.vAlign != VAlign::Bottom)
            format_set_align(f, vAlign[int(s.vAlign)]);
        if (s.wrap)
            format_set_text_wrap(f);
        // "General" (in any case) is the default number format, so it is not set explicitly.
        if (s.numberFormat.compare(u"General", Qt::CaseInsensitive) != 0)
            format_set_num_format(f, attributeUtf8(s.numberFormat).constData());
        // Keeps m_isDate as long as m_formats, so isDate can index it with the same style index.
        m_isDate.resize(m_formats.size(), -1);
        return f;
    }

    // Calls format() first so that m_isDate is sized; -1 means not yet checked, and 0 or 1 is the
    // cached answer from XlsFormat::isDateFormat.
    bool isDate(quint32 styleIndex)
    {
        format(styleIndex);
        int &d = m_isDate[styleIndex < m_isDate.size() ? styleIndex : 0];
        if (d < 0)
            d = XlsFormat::isDateFormat(m_book.style(styleIndex).numberFormat) ? 1 : 0;
        return d == 1;
    }

    void check(lxw_error err, const Page &p, const char *what)
    {
        if (err != LXW_NO_ERROR)
            failWrite(QStringLiteral("page \"%1\": %2 (%3)").arg(p.caption(), QLatin1StringView(what),
                                                                QString::fromUtf8(lxw_strerror(err))));
    }

    void writeBook()
    {
        // Sheet names come from SheetNames::forSaving over all captions at once, indexed in page
        // order, so names[i] belongs to page i.
        const QStringList names = SheetNames::forSaving(m_book.pageCaptions());
        for (int i = 0; i < m_book.pageCount(); ++i) {
            const Page &p = m_book.page(i);
            lxw_worksheet *ws = workbook_add_worksheet(m_wb, names[i].toUtf8().constData());
            if (!ws)
                failWrite(QStringLiteral("page \"%1\" could not be added").arg(p.caption()));
            writePage(p, ws);
            // Only the book's active page is marked active in the file.
            if (i == m_book.activePageIndex())
                worksheet_activate(ws);
        }
    }

    // Order matters here: sizes first, then merges, then cells, so a merge's blanking does not
    // wipe cell values written into its range.
    void writePage(const Page &p, lxw_worksheet *ws)
    {
        // Always: the format's own default (15 points) is taller than the page's.
        worksheet_set_default_row(ws, p.defaultRowHeight() * 0.75, LXW_FALSE);
        // Columns: explicit widths; a page default other than the usual one
        // is written on every other column, as the format has no place for it.
        std::vector<int> width(Page::MaxCols, -1);
        // width[c] stays -1 for a column with no explicit width; keys outside 0..MaxCols-1 are
        // ignored.
        for (auto it = p.columnWidths().cbegin(); it != p.columnWidths().cend(); ++it)
            if (it.key() >= 0 && it.key() < Page::MaxCols)
                width[size_t(it.key())] = it.value();
        if (p.defaultColumnWidth() != Page::DefaultColumnWidth)
            for (int &w : width)
                if (w < 0)
                    w = p.defaultColumnWidth();
        // Equal neighbouring widths are written as one column range: widths {64, 64, 64, -1, …}
        // give a single call for columns 0–2 and none for column 3. A width of 0 is written as a
        // hidden column.
        for (int c = 0; c < Page::MaxCols;) {
            int e = c;
            while (e + 1 < Page::MaxCols && width[size_t(e + 1)] == width[size_t(c)])
                ++e;
            if (width[size_t(c)] >= 0) {
                lxw_row_col_options hidden{};
                hidden.hidden = LXW_TRUE;
                check(worksheet_set_column_pixels_opt(ws, lxw_col_t(c), lxw_col_t(e), uint32_t(width[size_t(c)]),
                                                      nullptr, width[size_t(c)] == 0 ? &hidden : nullptr),
                      p, "column width");
            }
            c = e + 1;
        }
        // Row heights are in pixels; a height of 0 is written as a hidden row, and keys outside
        // 0..MaxRows-1 are skipped.
        for (auto it = p.rowHeights().cbegin(); it != p.rowHeights().cend(); ++it) {
            if (it.key() < 0 || it.key() >= Page::MaxRows)
                continue;
            lxw_row_col_options hidden{};
            hidden.hidden = LXW_TRUE;
            check(worksheet_set_row_pixels_opt(ws, lxw_row_t(it.key()), uint32_t(it.value()), nullptr,
                                               it.value() == 0 ? &hidden : nullptr),
                  p, "row height");
        }
        // Merges first: they blank their cells, which the cells below then fill.
        for (const QRect &r : p.mergedRanges()) {
            // A one-cell rectangle is not a merge and is skipped.
            if (r.width() * r.height() < 2)
                continue;
            // A range that overlaps another is left out rather than failing the save.
            worksheet_merge_range(ws, lxw_row_t(r.top()), lxw_col_t(r.left()), lxw_row_t(r.bottom()),
                                  lxw_col_t(r.right()), "", nullptr);
        }
        // A finite number is written as a number, and a boolean only when its text is exactly
        // "TRUE" or "FALSE"; anything else with text is written as a string. An empty cell is
        // written as a styled blank, or not at all if it has style 0.
        p.forEachCellView([&](int row, const CellView &c) {
            lxw_format *f = format(c.style);
            const lxw_row_t r = lxw_row_t(row);
            const lxw_col_t col = lxw_col_t(c.col);
            if (c.kind == CellKind::Number && std::isfinite(c.number)) {
                // Example: in a 1904 book, serial 0 (1 January 1904) is written as 1462, the same
                // day counted from 1900.
                double v = c.number;
                // The file keeps the 1900 date system: a date moves to the same day there.
                if (m_book.date1904() && isDate(c.style))
                    v += Days1904;
                check(worksheet_write_number(ws, r, col, v, f), p, "number");
            } else if (c.kind == CellKind::Boolean && (c.text == u"TRUE" || c.text == u"FALSE")) {
                check(worksheet_write_boolean(ws, r, col, c.text == u"TRUE", f), p, "boolean");
            } else if (!c.text.isEmpty()) {
                check(worksheet_write_string(ws, r, col, cellUtf8(c.textString()).constData(), f), p, "text");
            } else if (c.style != 0) {
                check(worksheet_write_blank(ws, r, col, f), p, "blank");
            }
        });
        // The active cell becomes a one-cell selection; x is the column, y the row.
        const QPoint a = p.activeCell();
        worksheet_set_selection(ws, lxw_row_t(a.y()), lxw_col_t(a.x()), lxw_row_t(a.y()), lxw_col_t(a.x()));
    }

    const Workbook &m_book;
    lxw_workbook *m_wb = nullptr;
    std::vector<lxw_format *> m_formats;
    std::vector<int> m_isDate;
};

} // namespace

// dir lives until return, so the temporary file still exists while it is read back in one piece.
QByteArray XlsxWriter::toBytes(const Workbook &book)
{
    QTemporaryDir dir;
    QFile f(Writer(book).run(dir));
    if (!f.open(QIODevice::ReadOnly))
        failWrite(f.errorString());
    return f.readAll();
}

void XlsxWriter::writeFile(const Workbook &book, const QString &path)
{
    QTemporaryDir dir;
    // The finished temporary file is copied over `path` by safesave::copyFile; its error text goes
    // into the thrown XlsError.
    const QString tmp = Writer(book).run(dir);
    safesave::Error e;
    if (!safesave::copyFile(tmp, path, &e))
        throw XlsError(QStringLiteral("Cannot write \"%1\": %2").arg(path, e.text));
}
