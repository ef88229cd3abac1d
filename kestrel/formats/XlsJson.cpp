/*
 * Converts a workbook to and from a JSON object and writes one page as CSV. toJson walks each page
 * and emits its caption, active cell, sizes, merged ranges and cells, adding a style object only
 * when a cell's style differs from a default CellStyle. fromJson checks every value as it builds a
 * separate Workbook and hands it to book through replaceWith only at the very end, so any
 * malformed value throws XlsError and book is never touched. writeCsv streams rows into a buffer
 * that goes to the caller's sink in chunks of about 64 KiB.
 */
#include "formats/XlsJson.h"

#include "workbook/Workbook.h"
#include "formats/XlsError.h"

#include <QJsonArray>
#include <string>
#include <type_traits>

namespace {

// Empty, and any value not listed in the switch, falls through to "empty".
const char *kindName(CellKind k)
{
    switch (k) {
    case CellKind::Text: return "text";
    case CellKind::Number: return "number";
    case CellKind::Boolean: return "boolean";
    case CellKind::Error: return "error";
    case CellKind::Empty: break;
    }
    return "empty";
}

// The position of each name is the enum value that styleJson writes and indexOf reads back, so the
// order must follow the HAlign and VAlign enumerators.
const char *const kHAlign[] = {"general", "left", "center", "right", "fill", "justify", "centerAcross"};
const char *const kVAlign[] = {"top", "center", "bottom", "justify"};

// Only fields that differ from a default-constructed CellStyle are emitted, so a cell with the
// default style gets no "style" key at all. Flags appear only when true and colours only when
// valid, which matches styleOf treating missing keys as false or no colour.
QJsonObject styleJson(const CellStyle &s)
{
    const CellStyle d;
    QJsonObject o;
    if (s.fontName != d.fontName)
        o["font"] = s.fontName;
    if (s.fontHeight != d.fontHeight)
        o["fontHeight"] = s.fontHeight;
    if (s.bold)
        o["bold"] = true;
    if (s.italic)
        o["italic"] = true;
    if (s.underline)
        o["underline"] = true;
    if (s.strikeOut)
        o["strikeOut"] = true;
    if (s.fontColor.isValid())
        o["fontColor"] = s.fontColor.name();
    if (s.fillColor.isValid())
        o["fillColor"] = s.fillColor.name();
    if (s.hAlign != d.hAlign)
        o["hAlign"] = kHAlign[int(s.hAlign)];
    if (s.vAlign != d.vAlign)
        o["vAlign"] = kVAlign[int(s.vAlign)];
    if (s.wrap)
        o["wrap"] = true;
    if (s.numberFormat != d.numberFormat)
        o["format"] = s.numberFormat;
    return o;
}

// Being noreturn lets callers such as indexOf end on a call to bad without a return statement.
[[noreturn]] void bad(const QString &why) { throw XlsError(QStringLiteral("Malformed workbook JSON: %1").arg(why)); }

// An absent or null value means "no colour" and yields an invalid QColor. Any other value must
// parse as a colour name, or the load fails.
QColor colorOf(const QJsonValue &v)
{
    if (v.isUndefined() || v.isNull())
        return QColor();
    const QColor c = QColor::fromString(v.toString());
    if (!c.isValid())
        bad(QStringLiteral("\"%1\" is not a colour").arg(v.toString()));
    return c;
}

// A missing key keeps the fallback. A present value that is null, not a string or not one of the
// names throws rather than defaulting.
template <size_t N>
int indexOf(const char *const (&names)[N], const QJsonValue &v, int fallback)
{
    if (v.isUndefined())
        return fallback;
    for (size_t i = 0; i < N; ++i)
        if (v.toString() == QLatin1String(names[i]))
            return int(i);
    bad(QStringLiteral("unknown alignment \"%1\"").arg(v.toString()));
}

// Missing or non-string font and format keys keep the CellStyle defaults. Missing flags read as
// false.
CellStyle styleOf(const QJsonObject &o)
{
    CellStyle s;
    s.fontName = o.value("font").toString(s.fontName);
    s.fontHeight = o.value("fontHeight").toInt(s.fontHeight);
    s.bold = o.value("bold").toBool();
    s.italic = o.value("italic").toBool();
    s.underline = o.value("underline").toBool();
    s.strikeOut = o.value("strikeOut").toBool();
    s.fontColor = colorOf(o.value("fontColor"));
    s.fillColor = colorOf(o.value("fillColor"));
    s.hAlign = HAlign(indexOf(kHAlign, o.value("hAlign"), int(s.hAlign)));
    s.vAlign = VAlign(indexOf(kVAlign, o.value("vAlign"), int(s.vAlign)));
    s.wrap = o.value("wrap").toBool();
    s.numberFormat = o.value("format").toString(s.numberFormat);
    return s;
}

int intIn(const QJsonValue &v, int lo, int hi, const char *what)
{
    if (!v.isDouble())
        bad(QStringLiteral("%1 is missing or not a number").arg(QLatin1String(what)));
    const double d = v.toDouble();
    if (d < lo || d > hi || d != int(d))
        bad(QStringLiteral("%1 %2 is outside %3..%4").arg(QLatin1String(what)).arg(d).arg(lo).arg(hi));
    return int(d);
}

} // namespace

namespace XlsJson {

QString cellRef(int col, int row) { return Page::cellName(col, row); }

QJsonObject toJson(const Workbook &book)
{
    QJsonArray pages;
    for (int i = 0; i < book.pageCount(); ++i) {
        const Page &p = book.page(i);
        QJsonObject po;
        po["caption"] = p.caption();
        // The active cell is stored as [column, row], which is the order fromJson passes back to
        // setActiveCell.
        po["activeCell"] = QJsonArray{p.activeCell().x(), p.activeCell().y()};
        po["defaultColumnWidth"] = p.defaultColumnWidth();
        po["defaultRowHeight"] = p.defaultRowHeight();
        QJsonObject widths, heights;
        for (auto it = p.columnWidths().cbegin(); it != p.columnWidths().cend(); ++it)
            widths[QString::number(it.key())] = it.value();
        for (auto it = p.rowHeights().cbegin(); it != p.rowHeights().cend(); ++it)
            heights[QString::number(it.key())] = it.value();
        po["columnWidths"] = widths;
        po["rowHeights"] = heights;
        QJsonArray merged;
        for (const QRect &r : p.mergedRanges())
            merged.append(QJsonArray{r.left(), r.top(), r.right(), r.bottom()});
        po["merged"] = merged;
        QJsonArray cells;
        p.forEachCell([&](int row, const Cell &c) {
            QJsonObject co;
            co["col"] = c.col;
            co["row"] = row;
            co["ref"] = cellRef(c.col, row);
            co["text"] = c.text;
            co["type"] = kindName(c.kind);
            // The display text is always written. The raw number is added only for number cells,
            // so fromJson can restore the value as well as its shown text.
            if (c.kind == CellKind::Number)
                co["number"] = c.number;
            const QJsonObject st = styleJson(book.style(c.style));
            if (!st.isEmpty())
                co["style"] = st;
            cells.append(co);
        });
        po["cells"] = cells;
        pages.append(po);
    }
    QJsonObject root;
    root["activePage"] = book.activePageIndex();
    if (book.date1904())
        root["date1904"] = true;
    root["pages"] = pages;
    return root;
}

// Work goes into a local Workbook because any bad() below throws partway through. Building
// separately keeps the caller's book unchanged on failure.
void fromJson(const QJsonObject &json, Workbook &book)
{
    const QJsonArray pages = json.value("pages").toArray();
    if (pages.isEmpty())
        bad(QStringLiteral("no pages"));
    Workbook built;
    built.clearAll();
    for (const QJsonValue &pv : pages) {
        const QJsonObject po = pv.toObject();
        Page &p = built.addPage(po.value("caption").toString());
        if (po.contains("defaultColumnWidth"))
            p.setDefaultColumnWidth(intIn(po.value("defaultColumnWidth"), 0, 2000, "defaultColumnWidth"));
        if (po.contains("defaultRowHeight"))
            p.setDefaultRowHeight(intIn(po.value("defaultRowHeight"), 0, 600, "defaultRowHeight"));
        const QJsonObject widths = po.value("columnWidths").toObject();
        for (auto it = widths.begin(); it != widths.end(); ++it)
            p.setColumnWidth(intIn(QJsonValue(it.key().toDouble()), 0, Page::MaxCols - 1, "column"),
                             intIn(it.value(), 0, 2000, "column width"));
        const QJsonObject heights = po.value("rowHeights").toObject();
        for (auto it = heights.begin(); it != heights.end(); ++it)
            p.setRowHeight(intIn(QJsonValue(it.key().toDouble()), 0, Page::MaxRows - 1, "row"),
                           intIn(it.value(), 0, 600, "row height"));
        for (const QJsonValue &mv : po.value("merged").toArray()) {
            const QJsonArray m = mv.toArray();
            // If the array has fewer than four elements, at() returns an undefined value, which
            // intIn rejects as missing.
            const int c1 = intIn(m.at(0), 0, Page::MaxCols - 1, "merge column"), r1 = intIn(m.at(1), 0, Page::MaxRows - 1, "merge row");
            const int c2 = intIn(m.at(2), 0, Page::MaxCols - 1, "merge column"), r2 = intIn(m.at(3), 0, Page::MaxRows - 1, "merge row");
            p.addMergedRange(QRect(QPoint(c1, r1), QPoint(c2, r2)));
        }
        for (const QJsonValue &cv : po.value("cells").toArray()) {
            const QJsonObject co = cv.toObject();
            const int col = intIn(co.value("col"), 0, Page::MaxCols - 1, "col");
            const int row = intIn(co.value("row"), 0, Page::MaxRows - 1, "row");
            const QString text = co.value("text").toString();
            // A cell becomes numeric only when its type is "number" and "number" holds a JSON
            // number. Every other cell, including boolean and error kinds, is stored as plain
            // text.
            if (co.value("type").toString() == u"number" && co.value("number").isDouble())
                p.setCellNumber(col, row, co.value("number").toDouble(), text);
            else
                p.setCellText(col, row, text);
            // The style is applied after the value, once the cell exists.
            if (co.contains("style"))
                p.setCellStyle(col, row, styleOf(co.value("style").toObject()));
        }
        const QJsonArray ac = po.value("activeCell").toArray();
        // The active cell is set only when the array has exactly two entries. Otherwise the page
        // keeps whatever addPage gave it.
        if (ac.size() == 2)
            p.setActiveCell(intIn(ac.at(0), 0, Page::MaxCols - 1, "active column"),
                            intIn(ac.at(1), 0, Page::MaxRows - 1, "active row"));
    }
    // A missing or non-integer activePage reads as 0.
    built.setActivePageIndex(json.value("activePage").toInt(0));
    built.setDate1904(json.value("date1904").toBool());
    book.replaceWith(built);
}

// The output has exactly rowCount lines, each with columnCount fields separated by commas. Here
// col is the index of the current field, and each comma moves to the next one. For example, with 3
// columns and a single cell "x" at column 1, the row is ",x,".
void writeCsv(const Page &page, const std::function<void(const char *data, size_t size)> &sink)
{
    std::string out;
    constexpr size_t Chunk = 64 * 1024;
    out.reserve(Chunk + 1024);
    auto flush = [&] {
        if (!out.empty())
            sink(out.data(), out.size());
        out.clear();
    };
    const int rows = page.rowCount(), cols = page.columnCount();
    int row = 0, col = 0; // where the next field goes
    // This pads the row out to cols fields, ends the line and moves on. The buffer is flushed only
    // at row ends, so a chunk sent to the sink holds whole lines except at the final flush.
    auto endRow = [&] {
        for (; col < cols - 1; ++col)
            out += ',';
        out += '\n';
        ++row;
        col = 0;
        if (out.size() >= Chunk)
            flush();
    };
    QByteArray wide;
    page.forEachCellView([&](int r, const CellView &cell) {
        // Cells beyond the page's counts are dropped, and empty text is skipped because an empty
        // field is written the same as an absent cell. The row only ever moves forward.
        if (r >= rows || cell.col >= cols || cell.text.isEmpty())
            return;
        while (row < r)
            endRow();
        for (; col < cell.col; ++col)
            out += ',';
        // The field as UTF-8, straight from the stored characters.
        const char *t;
        size_t n;
        // Pure-ASCII Latin-1 bytes are already valid UTF-8, so they are used in place without
        // copying. Any other text is converted into wide, whose buffer is reused, and t stays
        // valid only until the next cell.
        cell.text.visit([&](auto v) {
            if constexpr (std::is_same_v<decltype(v), QLatin1StringView>) {
                bool ascii = true;
                for (char ch : v)
                    if (uchar(ch) >= 0x80) {
                        ascii = false;
                        break;
                    }
                if (ascii) {
                    t = v.data();
                    n = size_t(v.size());
                    return;
                }
            }
            wide = v.toString().toUtf8();
            t = wide.constData();
            n = size_t(wide.size());
        });
        // A field is quoted if it contains a comma, quote, LF or CR, and inner quotes are doubled.
        // For example, a"b becomes "a""b".
        bool quote = false;
        for (size_t i = 0; i < n; ++i)
            if (t[i] == ',' || t[i] == '"' || t[i] == '\n' || t[i] == '\r') {
                quote = true;
                break;
            }
        if (quote) {
            out += '"';
            for (size_t i = 0; i < n; ++i) {
                if (t[i] == '"')
                    out += '"';
                out += t[i];
            }
            out += '"';
        } else {
            out.append(t, n);
        }
    });
    // Trailing rows with no cells are still emitted as lines of empty fields, up to rowCount.
    while (row < rows)
        endRow();
    flush();
}

} // namespace XlsJson
