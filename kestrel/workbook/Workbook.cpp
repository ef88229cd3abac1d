/*
 * Implements the cell model behind a workbook. Styles are interned in the workbook and cells refer
 * to them by index, with index 0 the default style. Each page keeps one column-sorted vector of
 * slots per row, and their texts and numbers live in a TextStore of 256 KB ranges addressed by
 * 32-bit references counted in 2-byte units. Edits go through the Page setters, which pass the old
 * state to noteBefore before changing a slot and report through noteChanged afterwards. File
 * readers use the put functions, which append cells in order without history or signals. Inside a
 * change scope, notifications gather into one rectangle per page and are sent when the outermost
 * scope ends.
 */
#include "workbook/Workbook.h"

#include "common/KException.h"
#include "workbook/CellHistory.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <type_traits>

// Compares exactly the fields that qHash mixes in; a field added to one of the two must be added
// to the other, or interning in styleIndex() would merge or split styles wrongly.
bool CellStyle::operator==(const CellStyle &o) const
{
    return fontName == o.fontName && fontHeight == o.fontHeight && bold == o.bold && italic == o.italic
        && underline == o.underline && strikeOut == o.strikeOut && fontColor == o.fontColor
        && fillColor == o.fillColor && hAlign == o.hAlign && vAlign == o.vAlign && wrap == o.wrap
        && numberFormat == o.numberFormat;
}

size_t qHash(const CellStyle &s, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, s.fontName);
    seed = hash(seed, s.fontHeight);
    // Five flags take bits 0 to 4 and the alignments start at bits 8 and 12; an hAlign of 16 or
    // more overlaps the vAlign bits, which only weakens the spread of the hash, since equality
    // decides.
    seed = hash(seed, int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.strikeOut) << 3
                          | int(s.wrap) << 4 | int(s.hAlign) << 8 | int(s.vAlign) << 12);
    // An invalid color hashes as 0x1000000, which no rgb() result equals, because rgb() always
    // sets the alpha byte to 0xFF.
    seed = hash(seed, s.fontColor.isValid() ? s.fontColor.rgb() : 0x1000000u);
    seed = hash(seed, s.fillColor.isValid() ? s.fillColor.rgb() : 0x1000000u);
    seed = hash(seed, s.numberFormat);
    return seed;
}

// Valid indices are 0 to 55; any other index gives an invalid QColor.
QColor standardPaletteColor(int index)
{
    static const QRgb palette[56] = {
        0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
        0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
        0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
        0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
        0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
        0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
    if (index < 0 || index >= 56)
        return QColor();
    return QColor::fromRgb(palette[index]);
}

// ---- CellHandle ----

QString CellHandle::text() const { return m_page ? m_page->cellText(m_col, m_row) : QString(); }
// A handle with no page reads as an empty text and the default style, and its setters do nothing.
void CellHandle::setText(const QString &text) const
{
    if (m_page)
        m_page->setCellText(m_col, m_row, text);
}
CellStyle CellHandle::style() const { return m_page ? m_page->cellStyle(m_col, m_row) : CellStyle(); }
void CellHandle::setStyle(const CellStyle &style) const
{
    if (m_page)
        m_page->setCellStyle(m_col, m_row, style);
}

// ---- Page ----

Page::Page(Workbook *book, int index, QString caption) : m_book(book), m_index(index), m_caption(std::move(caption)) {}

// Any text is accepted here; nothing checks it against sheet-name rules. pageChanged is emitted
// only when the caption really changes.
void Page::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    if (m_book)
        emit m_book->pageChanged(m_index);
}

// Out-of-range positions are clamped, not rejected: (-3, MaxRows + 5) becomes (0, MaxRows - 1).
// Nothing is emitted when the clamped cell is already active.
void Page::setActiveCell(int col, int row)
{
    col = std::clamp(col, 0, MaxCols - 1);
    row = std::clamp(row, 0, MaxRows - 1);
    if (m_activeCell == QPoint(col, row))
        return;
    m_activeCell = QPoint(col, row);
    if (m_book)
        emit m_book->activeCellChanged(m_index, col, row);
}

// ---- TextStore ----

namespace detail {

namespace {
// Because references count 2-byte units, a 32-bit reference reaches 2^32 × 2 bytes, which is the 8
// GB limit checked in add().
constexpr size_t BlockSize = 256 * 1024;

// Any UTF-16 unit above 0xFF, surrogates included, forces two bytes per character for the whole
// text.
bool fitsLatin1(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// The value of a plain decimal text ("-12", "0.25"): digits with an optional
// minus sign and point, nothing else; false for any other text.
template <class C>
bool plainDecimal(const C *s, qsizetype n, double &value)
{
    // The limit of 24 matches buf. "-12" takes the whole-number path and gives -12. "0.25" goes to
    // from_chars. "5.", ".5", "-", "1e5" and "+1" are all rejected.
    if (n == 0 || n > 24)
        return false;
    char buf[24];
    qsizetype i = 0, digits = 0, point = -1;
    for (; i < n; ++i) {
        const auto c = s[i];
        // A minus sign is allowed only at index 0, and a single point only after at least one
        // digit.
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && point < 0 && digits > 0)
            point = i;
        else if (!(c == '-' && i == 0))
            return false;
        buf[i] = char(c);
    }
    if (digits == 0 || point == n - 1)
        return false;
    // Fifteen digits stay below 2^53, so the qint64 converts to a double exactly. "-0" gives -0.0,
    // because the sign is applied after the conversion.
    if (point < 0 && digits <= 15) { // a whole number: exact without a parse
        qint64 v = 0;
        for (qsizetype k = s[0] == '-' ? 1 : 0; k < n; ++k)
            v = v * 10 + (buf[k] - '0');
        value = s[0] == '-' ? -double(v) : double(v);
        return true;
    }
    // from_chars must consume every character and gives the nearest double.
    const auto r = std::from_chars(buf, buf + n, value);
    return r.ec == std::errc() && r.ptr == buf + n;
}

// Whether `text` is the plain decimal form of exactly `number` (the sign of
// a zero included), so that the value need not be stored beside it.
template <class C>
bool numberIsText(const C *s, qsizetype n, double number)
{
    double v;
    // Bit patterns are compared, not values. "1.50" with 1.5 matches, so only the text is kept.
    // "0" with -0.0 does not match, so the number is stored separately.
    return plainDecimal(s, n, v) && std::memcmp(&v, &number, sizeof v) == 0;
}
} // namespace

// Example: reference 131073 is byte 262146, which is range 1 at offset 2.
const char *TextStore::at(quint32 ref) const
{
    const size_t byte = size_t(ref) * 2;
    return m_ranges[byte / BlockSize] + byte % BlockSize;
}

// A first byte below 0xFF is the length itself. 0xFF marks the 6-byte header, whose length is read
// from bytes 2 to 5.
const char *TextStore::header(quint32 ref, qsizetype &len) const
{
    const char *p = at(ref);
    const quint8 first = quint8(p[0]);
    if (first < 0xFF) {
        len = first;
        return p + 1;
    }
    quint32 n;
    std::memcpy(&n, p + 2, 4);
    len = qsizetype(n);
    return p + 6;
}

quint32 TextStore::add(QAnyStringView text, const double *number, quint8 &flags)
{
    // Latin-1 views are stored from their bytes and UTF-16 views from their units. Only UTF-8
    // input is first converted into a temporary QString.
    return text.visit([&](auto v) -> quint32 {
        using V = decltype(v);
        if constexpr (std::is_same_v<V, QLatin1StringView>)
            return add(v.data(), nullptr, v.size(), number, flags);
        else if constexpr (std::is_same_v<V, QStringView>)
            return add(nullptr, reinterpret_cast<const char16_t *>(v.utf16()), v.size(), number, flags);
        else {
            const QString s = v.toString(); // UTF-8 from callers outside the codec
            return add(nullptr, reinterpret_cast<const char16_t *>(s.utf16()), s.size(), number, flags);
        }
    });
}

quint32 TextStore::add(const char *latin1, const char16_t *src16, qsizetype size, const double *number, quint8 &flags)
{
    // Narrow means every character fits in one byte. A UTF-16 source that is narrow is stored one
    // byte per character by the loop at the end.
    const bool wide = src16 && !fitsLatin1(QStringView(src16, size));
    flags = quint8((wide ? Wide : 0) | (number ? HasNumber : 0));
    // Only narrow texts are compared, since a wide text holds a character outside the digits and
    // cannot match anyway. With NumberInText set, the number is re-parsed from the text when it is
    // read.
    if (number && !wide && (latin1 ? numberIsText(latin1, size, *number) : numberIsText(src16, size, *number))) {
        flags |= NumberInText;
        number = nullptr; // nothing but the text is stored
    }
    // Short Latin-1 texts: one byte of length. Otherwise 0xFF, a spare byte
    // and four bytes, which keeps UTF-16 characters at even addresses.
    const bool shortHeader = !wide && size < 0xFF;
    // Sizes: "Total" alone takes 1 + 5 = 6 bytes; "abc" with its own number takes 1 + 8 + 3 = 12;
    // a wide text of 300 characters takes 6 + 600.
    const size_t head = shortHeader ? 1 : 6;
    const size_t bytes = head + (number ? 8 : 0) + size_t(size) * (wide ? 2 : 1);
    // Entries start at even offsets: references count 2-byte units.
    size_t offset = (m_fill + 1) & ~size_t(1);
    // A new block is taken when the entry does not fit in what is left of the current one; the
    // unused tail of the old block is not reused. An entry of 600000 bytes gets a block of 3
    // ranges, 786432 bytes.
    if (m_ranges.empty() || offset + bytes > m_room) {
        const size_t ranges = (bytes + BlockSize - 1) / BlockSize;
        // Throws before allocating if the ranges would no longer all be reachable by a 32-bit
        // reference.
        if ((m_ranges.size() + ranges) * BlockSize / 2 > 0xFFFFFFFFu)
            throw KException(QStringLiteral("The texts of one page take more than 8 GB"), QStringLiteral("EOutOfMemory"));
        m_blocks.push_back(std::unique_ptr<char[]>(new char[ranges * BlockSize]));
        for (size_t k = 0; k < ranges; ++k)
            m_ranges.push_back(m_blocks.back().get() + k * BlockSize);
        m_room = ranges * BlockSize;
        // Reference 0 means "no entry": the first entry starts 2 bytes in.
        offset = m_ranges.size() == ranges ? 2 : 0;
        m_fill = 0;
    }
    // Offsets past the first range of a large block are counted from it.
    const size_t firstRange = m_ranges.size() - (m_room + BlockSize - 1) / BlockSize;
    char *p = const_cast<char *>(m_ranges[firstRange]) + offset;
    const quint32 ref = quint32((firstRange * BlockSize + offset) / 2);
    if (shortHeader) {
        *p++ = char(quint8(size));
    } else {
        const quint32 len = quint32(size);
        p[0] = char(0xFF);
        p[1] = 0;
        std::memcpy(p + 2, &len, 4);
        p += 6;
    }
    if (number) {
        std::memcpy(p, number, 8);
        p += 8;
    }
    if (latin1)
        std::memcpy(p, latin1, size_t(size));
    else if (wide)
        std::memcpy(p, src16, size_t(size) * 2);
    else
        for (qsizetype i = 0; i < size; ++i)
            p[i] = char(src16[i]);
    // Advances by the distance from the old fill, so any padding byte before the entry counts as
    // used.
    m_used += offset + bytes - m_fill;
    m_fill = offset + bytes;
    return ref;
}

QAnyStringView TextStore::text(quint32 ref, quint8 flags) const
{
    qsizetype len;
    const char *p = header(ref, len);
    // The 8 number bytes sit between header and text only when the number is stored separately;
    // NumberInText entries have none.
    if ((flags & (HasNumber | NumberInText)) == HasNumber)
        p += 8;
    if (flags & Wide)
        return QAnyStringView(QStringView(reinterpret_cast<const char16_t *>(p), len));
    return QAnyStringView(QLatin1StringView(p, len));
}

// Callers ask only when HasNumber is set. A stored number follows the header directly; with
// NumberInText the value comes from parsing the narrow text again.
double TextStore::number(quint32 ref, quint8 flags) const
{
    qsizetype len;
    const char *p = header(ref, len);
    double v = 0;
    if (flags & NumberInText)
        plainDecimal(p, len, v); // checked when it was stored
    else
        std::memcpy(&v, p, 8);
    return v;
}

// Counts header, number and text but not the padding byte. dropContent() adds this size to the
// page's garbage.
size_t TextStore::entrySize(quint32 ref, quint8 flags) const
{
    qsizetype len;
    const char *p = header(ref, len);
    return size_t(p - at(ref)) + ((flags & (HasNumber | NumberInText)) == HasNumber ? 8 : 0)
        + size_t(len) * ((flags & Wide) ? 2 : 1);
}

// After this, the next add() starts a new first block at offset 2.
void TextStore::clear()
{
    m_blocks.clear();
    m_ranges.clear();
    m_fill = m_room = m_used = 0;
}

// Exchanges all five members and copies no data. References into either store then point into the
// other object.
void TextStore::swap(TextStore &o)
{
    m_blocks.swap(o.m_blocks);
    m_ranges.swap(o.m_ranges);
    std::swap(m_fill, o.m_fill);
    std::swap(m_room, o.m_room);
    std::swap(m_used, o.m_used);
}

} // namespace detail

// ---- Page cells ----

QString Page::columnName(int col)
{
    // Bijective base 26: column 0 is "A", 25 is "Z", and 26 gives n = 27, which yields "AA".
    // Column 701 gives n = 702: 701 % 26 = 25 gives 'Z', n becomes 26, which gives another 'Z', so
    // "ZZ".
    QString name;
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// cellName(0, 0) is "A1": the row is shown counting from 1.
QString Page::cellName(int col, int row) { return columnName(col) + QString::number(row + 1); }

// Copies the text into the returned Cell. toView() below only borrows it.
Cell Page::toCell(const Slot &s) const
{
    Cell c;
    c.col = s.col;
    c.kind = s.kind;
    c.style = s.style;
    if (s.ref) {
        c.text = m_texts.text(s.ref, s.flags).toString();
        if (s.flags & detail::TextStore::HasNumber)
            c.number = m_texts.number(s.ref, s.flags);
    }
    return c;
}

// The view points into the text store's blocks. It stays valid only until a compaction or clear()
// frees those blocks.
CellView Page::toView(const Slot &s) const
{
    CellView v;
    v.col = s.col;
    v.kind = s.kind;
    v.style = s.style;
    if (s.ref) {
        v.text = m_texts.text(s.ref, s.flags);
        if (s.flags & detail::TextStore::HasNumber)
            v.number = m_texts.number(s.ref, s.flags);
    }
    return v;
}

// Only cells with text count. A number cell whose shown text is empty, or a cell with only a
// style, does not widen the counts.
void Page::recount() const
{
    if (!m_countsDirty)
        return;
    int rows = 0, cols = 0;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        for (const Slot &c : m_rows[size_t(r)]) {
            if (!c.hasText())
                continue;
            rows = r + 1;
            cols = std::max(cols, int(c.col) + 1);
        }
    }
    m_rowCount = rows;
    m_colCount = cols;
    m_countsDirty = false;
}

int Page::columnCount() const
{
    recount();
    return m_colCount;
}

int Page::rowCount() const
{
    recount();
    return m_rowCount;
}

// Throws ERangeError for any cell outside MaxCols × MaxRows; the message gives the cell and the
// limits.
void Page::checkRange(int col, int row) const
{
    if (col < 0 || col >= MaxCols || row < 0 || row >= MaxRows)
        throw KException(QStringLiteral("Cell (%1, %2) is outside the sheet (%3 columns, %4 rows)")
                             .arg(col)
                             .arg(row)
                             .arg(MaxCols)
                             .arg(MaxRows),
                         QStringLiteral("ERangeError"));
}

namespace {
template <class S>
bool slotLess(const S &c, int col)
{
    return int(c.col) < col;
}
} // namespace

// Each row's slots are kept sorted by column, so a binary search finds a cell. A row past the end
// of the table gives null.
const Page::Slot *Page::findSlot(int col, int row) const
{
    if (row < 0 || row >= int(m_rows.size()) || col < 0 || col >= MaxCols)
        return nullptr;
    const auto &cells = m_rows[size_t(row)];
    auto it = std::lower_bound(cells.begin(), cells.end(), col, slotLess<Slot>);
    return it != cells.end() && it->col == col ? &*it : nullptr;
}

Page::Slot *Page::findSlotMutable(int col, int row) { return const_cast<Slot *>(findSlot(col, row)); }

std::optional<Cell> Page::findCell(int col, int row) const
{
    if (const Slot *s = findSlot(col, row))
        return toCell(*s);
    return std::nullopt;
}

std::optional<CellView> Page::findCellView(int col, int row) const
{
    if (const Slot *s = findSlot(col, row))
        return toView(*s);
    return std::nullopt;
}

// Grows the row table to reach the row if needed, then inserts a blank slot at its sorted place.
// The insert can move a row's other slots, so pointers into that row do not survive it.
Page::Slot &Page::slotRef(int col, int row)
{
    if (row >= int(m_rows.size()))
        m_rows.resize(size_t(row) + 1);
    auto &cells = m_rows[size_t(row)];
    auto it = std::lower_bound(cells.begin(), cells.end(), col, slotLess<Slot>);
    if (it != cells.end() && it->col == col)
        return *it;
    held(sizeof(Slot));
    Slot c;
    c.col = quint16(col);
    return *cells.insert(it, c);
}

// The arguments are ordered row then column, unlike the setters. A finished row is shrunk when its
// capacity exceeds its size by more than an eighth: size 80 with capacity 128 is shrunk, size 120
// with capacity 128 is kept.
Page::Slot &Page::appendSlot(int row, int col)
{
    // A reader puts a row's cells one after the other: the row it leaves is
    // complete, so its spare room goes back at once, not after the whole file.
    size_t lastWidth = 0;
    if (row != m_lastPutRow) {
        if (m_lastPutRow >= 0 && m_lastPutRow < int(m_rows.size())) {
            auto &done = m_rows[size_t(m_lastPutRow)];
            if (done.capacity() > done.size() + done.size() / 8)
                done.shrink_to_fit();
            lastWidth = done.size();
        }
        m_lastPutRow = row;
    }
    if (row >= int(m_rows.size())) {
        held((size_t(row) + 1 - m_rows.size()) * sizeof(m_rows[0]));
        m_rows.resize(size_t(row) + 1);
    }
    auto &cells = m_rows[size_t(row)];
    // Rows of a sheet are mostly as wide as the one before: room for that
    // many at once spares growing the row step by step and shrinking it.
    if (cells.empty() && lastWidth > cells.capacity())
        cells.reserve(lastWidth);
    // Fast path for cells that arrive in column order. Anything else falls back to slotRef(),
    // which may return an existing cell to overwrite.
    if (cells.empty() || cells.back().col < col) {
        held(sizeof(Slot));
        Slot c;
        c.col = quint16(col);
        cells.push_back(c);
        return cells.back();
    }
    m_countsDirty = true; // may replace a cell with text
    return slotRef(col, row);
}

// The old entry stays in the store. Its size only counts as garbage until compactIfWasteful()
// rewrites the store.
void Page::dropContent(Slot &s)
{
    if (s.ref)
        m_garbage += m_texts.entrySize(s.ref, s.flags);
    s.ref = 0;
    s.flags = 0;
}

// A store entry is made for any text or number. Empty text without a number leaves reference 0.
// HasText is set after add(), because add() overwrites the flags.
void Page::setSlotContent(Slot &s, QAnyStringView text, const double *number)
{
    dropContent(s);
    if (!text.isEmpty() || number) {
        const size_t before = m_texts.usedBytes();
        s.ref = m_texts.add(text, number, s.flags);
        held(m_texts.usedBytes() - before);
    }
    if (!text.isEmpty())
        s.flags |= Slot::HasText;
}

// A page without a book charges nothing.
void Page::held(size_t bytes)
{
    if (m_book)
        m_book->chargeHeld(qint64(bytes));
}

// Rewrites the text store when most of it is replaced texts, so that a tool
// editing every cell does not leave the page twice its size.
void Page::compactIfWasteful()
{
    // Example: with 3 MB used and 1.2 MB garbage, nothing happens, since 1.2 MB is less than half
    // of 3 MB. The 1 MB floor spares small pages.
    if (m_garbage < 1024 * 1024 || m_garbage < m_texts.usedBytes() / 2)
        return;
    detail::TextStore fresh;
    // Cells sharing an entry keep sharing it; only shared texts can share.
    QHash<quint32, quint32> moved;
    for (auto &row : m_rows) {
        for (Slot &s : row) {
            if (!s.ref)
                continue;
            if (m_sharesTexts) {
                if (auto it = moved.constFind(s.ref); it != moved.constEnd()) {
                    s.ref = *it;
                    continue;
                }
            }
            // The number and HasText are read before add(), since add() rewrites the slot's flags
            // and HasText is restored after it.
            const double v = (s.flags & detail::TextStore::HasNumber) ? m_texts.number(s.ref, s.flags) : 0;
            const quint32 old = s.ref;
            const quint8 hasText = s.flags & Slot::HasText;
            // The old store stays whole until the swap below.
            s.ref = fresh.add(m_texts.text(s.ref, s.flags), (s.flags & detail::TextStore::HasNumber) ? &v : nullptr,
                              s.flags);
            s.flags |= hasText;
            if (m_sharesTexts)
                moved.insert(old, s.ref);
        }
    }
    m_texts.swap(fresh);
    m_garbage = 0;
    // The shared-key tables hold references into the old store. Once they are cleared, a later
    // putSharedText() with a key already seen stores its text again.
    m_sharedRefs = {};
    m_sharedFlags = {};
}

// Erases the slot only when it has no text and style 0; its entry is counted as garbage first.
void Page::removeIfBare(int col, int row)
{
    if (row >= int(m_rows.size()))
        return;
    auto &cells = m_rows[size_t(row)];
    auto it = std::lower_bound(cells.begin(), cells.end(), col, slotLess<Slot>);
    if (it != cells.end() && it->col == col && !it->hasText() && it->style == 0) {
        dropContent(*it);
        cells.erase(it);
    }
}

// Only grows the counts while they are up to date. When they are dirty, recount() will find this
// cell anyway.
void Page::noteContent(int col, int row)
{
    if (m_countsDirty)
        return;
    m_rowCount = std::max(m_rowCount, row + 1);
    m_colCount = std::max(m_colCount, col + 1);
}

// Goes through the book, so a change scope can gather the change into an area instead of one
// signal per cell.
void Page::emitCell(int col, int row)
{
    if (m_book)
        m_book->noteChanged(m_index, col, row);
}

// A slot without HasText reads as empty even when it holds a number.
QString Page::cellText(int col, int row) const
{
    const Slot *s = findSlot(col, row);
    return s && s->hasText() ? m_texts.text(s->ref, s->flags).toString() : QString();
}

// The result points into buffer, so it is valid only until buffer changes again.
QStringView Page::cellTextInto(int col, int row, QString &buffer) const
{
    buffer.resize(0);
    const Slot *s = findSlot(col, row);
    if (s && s->hasText()) {
        const QAnyStringView t = m_texts.text(s->ref, s->flags);
        if (s->flags & detail::TextStore::Wide)
            buffer.append(QStringView(static_cast<const char16_t *>(t.data()), t.size()));
        else
            buffer.append(QLatin1StringView(static_cast<const char *>(t.data()), t.size()));
    }
    return buffer;
}

// Writing the same text does nothing: there is no history entry and no signal. Clearing a cell
// that has no slot also returns early.
void Page::setCellText(int col, int row, QStringView text)
{
    checkRange(col, row);
    Slot *existing = findSlotMutable(col, row);
    if (existing) {
        const bool same = existing->hasText() ? QAnyStringView::equal(m_texts.text(existing->ref, existing->flags), text)
                                            : text.isEmpty();
        if (same)
            return;
    } else if (text.isEmpty()) {
        return;
    }
    // Must come before setSlotContent(), because the old state is read from the slot and the
    // store.
    if (m_book)
        m_book->noteBefore(*this, col, row, existing);
    Slot &c = existing ? *existing : slotRef(col, row);
    setSlotContent(c, text, nullptr);
    c.kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
    // The cleared cell may have been the last one with text, so the counts are worked out again.
    // With style 0 the slot goes away entirely.
    if (text.isEmpty()) {
        m_countsDirty = true;
        removeIfBare(col, row);
    } else {
        noteContent(col, row);
    }
    compactIfWasteful();
    emitCell(col, row);
}

CellStyle Page::cellStyle(int col, int row) const
{
    const Slot *c = findSlot(col, row);
    // A cell without a slot has style 0, the default.
    return m_book->style(c ? c->style : 0);
}

// Style changes are not passed to noteBefore. styleIndex() interns the style, so even a call that
// changes nothing may add the style to the book's table.
void Page::setCellStyle(int col, int row, const CellStyle &style)
{
    checkRange(col, row);
    const quint32 idx = m_book->styleIndex(style);
    Slot *existing = findSlotMutable(col, row);
    if (existing ? existing->style == idx : idx == 0)
        return;
    Slot &c = existing ? *existing : slotRef(col, row);
    c.style = idx;
    if (idx == 0)
        removeIfBare(col, row);
    emitCell(col, row);
}

CellKind Page::cellKind(int col, int row) const
{
    const Slot *c = findSlot(col, row);
    return c ? c->kind : CellKind::Empty;
}

// Gives a value only for a Number cell whose flags hold a number; text cells that look numeric
// give nullopt.
std::optional<double> Page::cellNumber(int col, int row) const
{
    const Slot *c = findSlot(col, row);
    if (c && c->kind == CellKind::Number && (c->flags & detail::TextStore::HasNumber))
        return m_texts.number(c->ref, c->flags);
    return std::nullopt;
}

// Unlike setCellText(), this always records, rewrites and emits, even when the value and text are
// unchanged.
void Page::setCellNumber(int col, int row, double value, const QString &shown)
{
    checkRange(col, row);
    Slot *existing = findSlotMutable(col, row);
    if (m_book)
        m_book->noteBefore(*this, col, row, existing);
    Slot &c = existing ? *existing : slotRef(col, row);
    setSlotContent(c, shown, &value);
    c.kind = CellKind::Number;
    if (shown.isEmpty())
        m_countsDirty = true;
    else
        noteContent(col, row);
    compactIfWasteful();
    emitCell(col, row);
}

// Only a Number cell keeps cell.number; any other kind stores just its text.
void Page::putCell(int row, const Cell &cell)
{
    if (cell.kind == CellKind::Number)
        putNumber(row, cell.col, cell.number, cell.style, cell.text);
    else
        putText(row, cell.col, cell.kind, cell.style, cell.text);
}

// Used by readers: there is no history entry, no signal and no compaction. The style index is
// taken as given; style() falls back to the default for an index the book does not know.
void Page::putText(int row, int col, CellKind kind, quint32 style, QAnyStringView text)
{
    checkRange(col, row);
    Slot &c = appendSlot(row, col);
    setSlotContent(c, text, nullptr);
    c.kind = kind;
    c.style = style;
    if (!text.isEmpty())
        noteContent(col, row);
}

void Page::putNumber(int row, int col, double value, quint32 style, QStringView shown)
{
    checkRange(col, row);
    Slot &c = appendSlot(row, col);
    setSlotContent(c, shown, &value);
    c.kind = CellKind::Number;
    c.style = style;
    if (!shown.isEmpty())
        noteContent(col, row);
}

// key numbers a text that many cells share, so it is stored once. Example: a first key of 3 grows
// the tables to 4 entries and charges 4 × 5 bytes. Empty text without a number is stored like any
// plain empty cell.
void Page::putSharedText(int row, int col, CellKind kind, quint32 style, quint32 key, QAnyStringView text,
                         const double *number)
{
    if (text.isEmpty() && !number)
        return putText(row, col, kind, style, text);
    checkRange(col, row);
    if (key >= m_sharedRefs.size()) {
        held((size_t(key) + 1 - m_sharedRefs.size()) * (sizeof(quint32) + sizeof(quint8)));
        m_sharedRefs.resize(size_t(key) + 1, 0);
        m_sharedFlags.resize(size_t(key) + 1, 0);
    }
    Slot &c = appendSlot(row, col);
    dropContent(c);
    m_sharesTexts = true;
    // Reference 0 means the key has no entry yet, since the store never hands out 0. HasText is
    // added per cell, because the shared flags come from add() without it.
    if (!m_sharedRefs[key]) {
        const size_t before = m_texts.usedBytes();
        m_sharedRefs[key] = m_texts.add(text, number, m_sharedFlags[key]);
        held(m_texts.usedBytes() - before);
    }
    c.ref = m_sharedRefs[key];
    c.flags = quint8(m_sharedFlags[key] | (text.isEmpty() ? 0 : Slot::HasText));
    c.kind = kind;
    c.style = style;
    if (c.hasText())
        noteContent(col, row);
}

// For use once reading is done. Dropping the shared tables means later shared puts store their
// texts again.
void Page::squeeze()
{
    m_sharedRefs = {};
    m_sharedFlags = {};
    for (auto &row : m_rows)
        row.shrink_to_fit();
    // Shrinking copies the whole table of rows while the old one is still
    // held: a million rows would need 48 MB at once to give back a little.
    if (m_rows.capacity() > m_rows.size() + m_rows.size() / 8)
        m_rows.shrink_to_fit();
}

// Counts the row table, every row's slot capacity and the store's used bytes, replaced texts
// included. The shared tables, sizes and merges are not counted.
size_t Page::memoryUsed() const
{
    size_t bytes = m_rows.capacity() * sizeof(m_rows[0]);
    for (const auto &row : m_rows)
        bytes += row.capacity() * sizeof(Slot);
    return bytes + m_texts.usedBytes();
}

// With no state, the cell is cleared through setCellText(), which may record history and erase the
// slot. Otherwise the slot is written directly, without noteBefore and without compaction.
void Page::restoreCell(int col, int row, const std::optional<CellView> &state)
{
    checkRange(col, row);
    if (!state) {
        setCellText(col, row, QString());
        return;
    }
    // As putCell: a number keeps its value, any other kind only its text.
    Slot &c = appendSlot(row, col);
    const double number = state->number;
    setSlotContent(c, state->text, state->kind == CellKind::Number ? &number : nullptr);
    c.kind = state->kind;
    c.style = state->style;
    if (!state->text.isEmpty())
        noteContent(col, row);
    emitCell(col, row);
}

// A column never set explicitly reports the page default.
int Page::columnWidth(int col) const { return m_colWidths.value(col, m_defaultColWidth); }

// Negative widths become 0. The change marks the book modified outside the cell history, so undo
// does not restore it.
void Page::setColumnWidth(int col, int width)
{
    checkRange(col, 0);
    width = std::max(0, width);
    if (m_colWidths.value(col, -1) == width)
        return;
    m_colWidths.insert(col, width);
    if (m_book) {
        m_book->markModified();
        emit m_book->columnWidthChanged(m_index, col);
    }
}

int Page::rowHeight(int row) const { return m_rowHeights.value(row, m_defaultRowHeight); }

// Same rules as setColumnWidth(): the height is clamped at 0, a repeated value does nothing, and a
// change marks the book modified outside the history.
void Page::setRowHeight(int row, int height)
{
    checkRange(0, row);
    height = std::max(0, height);
    if (m_rowHeights.value(row, -1) == height)
        return;
    m_rowHeights.insert(row, height);
    if (m_book) {
        m_book->markModified();
        emit m_book->rowHeightChanged(m_index, row);
    }
}

// Both corners of the normalized range must lie on the sheet. The range is appended without
// checking it against existing ones.
void Page::addMergedRange(const QRect &r)
{
    const QRect n = r.normalized();
    checkRange(n.left(), n.top());
    checkRange(n.right(), n.bottom());
    m_merges.append(n);
    if (m_book)
        emit m_book->pageChanged(m_index);
}

// Emits pageChanged only when there were ranges to clear.
void Page::clearMergedRanges()
{
    if (m_merges.isEmpty())
        return;
    m_merges.clear();
    if (m_book)
        emit m_book->pageChanged(m_index);
}

// ---- Workbook ----

Workbook::Workbook(QObject *parent) : QObject(parent), m_history(std::make_unique<CellHistory>(*this))
{
    // Style index 0 is always the default CellStyle, which is what cells with no style of their
    // own refer to.
    m_styles.push_back(CellStyle());
    m_styleIndex.insert(CellStyle(), 0);
    m_pages.push_back(std::make_unique<Page>(this, 0, QStringLiteral("Sheet1")));
}

Workbook::~Workbook() = default;

// Marks the history clean and clears the outside flag, so isModified() is false until the next
// change.
void Workbook::setSaved(const QString &path)
{
    m_filePath = path;
    m_history->setClean();
    setModifiedOutsideHistory(false);
}

bool Workbook::isModified() const { return m_modifiedOutsideHistory || !m_history->isClean(); }

void Workbook::markModified() { setModifiedOutsideHistory(true); }

void Workbook::setModifiedOutsideHistory(bool on)
{
    if (m_modifiedOutsideHistory == on)
        return;
    m_modifiedOutsideHistory = on;
    emit modifiedChanged();
}

// Out-of-range indices are ignored, as is setting the page that is already active.
void Workbook::setActivePageIndex(int i)
{
    if (i < 0 || i >= pageCount() || i == m_activePage)
        return;
    m_activePage = i;
    emit activePageChanged(i);
}

QPoint Workbook::activeCell() const
{
    const Page *p = activePage();
    return p ? p->activeCell() : QPoint(0, 0);
}

// Leaves no pages at all, so activeCell() falls back to (0, 0) until a page is added. The style
// table goes back to the default style alone.
void Workbook::clearAll()
{
    m_history->clear();
    setModifiedOutsideHistory(false);
    m_filePath.clear();
    m_loadWarnings.clear();
    m_pages.clear();
    m_activePage = 0;
    m_date1904 = false;
    m_styles.resize(1);
    m_styleIndex.clear();
    m_styleIndex.insert(m_styles[0], 0);
    emit workbookReset();
}

// The new page's index is the page count before it is added. Listeners get workbookReset rather
// than a page-level signal.
Page &Workbook::addPage(const QString &caption)
{
    m_pages.push_back(std::make_unique<Page>(this, pageCount(), caption));
    emit workbookReset();
    return *m_pages.back();
}

// An unknown index gives the default style instead of failing.
const CellStyle &Workbook::style(quint32 index) const
{
    return index < m_styles.size() ? m_styles[index] : m_styles[0];
}

// Equal styles always share one index. Indices are only ever appended; none is removed except by
// clearAll().
quint32 Workbook::styleIndex(const CellStyle &style)
{
    auto it = m_styleIndex.constFind(style);
    if (it != m_styleIndex.constEnd())
        return *it;
    const quint32 idx = quint32(m_styles.size());
    m_styles.push_back(style);
    m_styleIndex.insert(style, idx);
    return idx;
}

// Swaps rather than copies, so other ends up holding this book's old pages. Each page's
// back-pointer is fixed on both sides. The file path and load warnings stay as they are.
void Workbook::replaceWith(Workbook &other)
{
    m_history->clear();
    setModifiedOutsideHistory(false);
    m_pages.swap(other.m_pages);
    m_styles.swap(other.m_styles);
    m_styleIndex.swap(other.m_styleIndex);
    std::swap(m_activePage, other.m_activePage);
    std::swap(m_date1904, other.m_date1904);
    for (auto &p : m_pages)
        p->m_book = this;
    for (auto &p : other.m_pages)
        p->m_book = &other;
    emit workbookReset();
}

QStringList Workbook::pageCaptions() const
{
    QStringList captions;
    captions.reserve(pageCount());
    for (const auto &p : m_pages)
        captions << p->caption();
    return captions;
}

// ---- Scopes of cell changes ----

void Workbook::beginCellChanges(const QString &label, const QString &mergeKey)
{
    // Only the outermost scope opens a history step, so the labels and merge keys of nested scopes
    // are ignored.
    if (m_changeDepth++ == 0)
        m_history->open(label, mergeKey);
}

// An end without a begin is ignored. The history step is closed and the areas are flushed only
// when the outermost scope ends.
void Workbook::endCellChanges()
{
    if (m_changeDepth == 0)
        return;
    if (--m_changeDepth > 0)
        return;
    m_history->close();
    flushChangedAreas();
}

// Rolls back the whole outermost step even from a nested scope. Depth drops to 0 before the flush,
// so the outer scopes' later ends are ignored.
void Workbook::abandonCellChanges()
{
    if (m_changeDepth == 0)
        return;
    m_history->rollback();
    m_changeDepth = 0;
    flushChangedAreas();
}

// A null slot is recorded as nullopt, meaning the cell did not exist. Nothing is recorded unless
// the history is recording.
void Workbook::noteBefore(const Page &page, int col, int row, const Page::Slot *stored)
{
    if (m_history->recording())
        m_history->record(page.index(), col, row, stored ? std::optional(page.toView(*stored)) : std::nullopt);
}

// Outside any scope, each change is signalled at once. Inside one, each page's area grows to the
// bounding rectangle: (2, 5) then (4, 3) gives columns 2 to 4 and rows 3 to 5.
void Workbook::noteChanged(int page, int col, int row)
{
    if (m_changeDepth == 0) {
        emit cellChanged(page, col, row);
        return;
    }
    // The pointer to the last page's rectangle spares a hash lookup for a run of changes on one
    // page.
    if (page != m_lastAreaPage || !m_lastArea) {
        auto it = m_changedAreas.find(page);
        if (it == m_changedAreas.end()) {
            it = m_changedAreas.insert(page, QRect(col, row, 1, 1));
            m_lastAreaPage = page;
            m_lastArea = &*it;
            return;
        }
        // Adding another page's entry may move this one: noted anew then.
        m_lastAreaPage = page;
        m_lastArea = &*it;
    }
    QRect &r = *m_lastArea;
    if (col < r.left())
        r.setLeft(col);
    else if (col > r.right())
        r.setRight(col);
    if (row < r.top())
        r.setTop(row);
    else if (row > r.bottom())
        r.setBottom(row);
}

// Nothing is sent while a scope is still open. The hash is emptied before emitting, so a slot that
// makes new changes starts fresh areas. A rectangle larger than one cell is sent whole, and may
// include cells that did not change.
void Workbook::flushChangedAreas()
{
    if (m_changeDepth > 0 || m_changedAreas.isEmpty())
        return;
    const QHash<int, QRect> areas = std::exchange(m_changedAreas, {});
    m_lastAreaPage = -1;
    m_lastArea = nullptr;
    for (auto it = areas.cbegin(); it != areas.cend(); ++it) {
        if (it->width() == 1 && it->height() == 1)
            emit cellChanged(it.key(), it->left(), it->top());
        else
            emit cellsChanged(it.key(), *it);
    }
}

// The count of uncaught exceptions is taken at construction, so a scope created during some other
// unwinding can still tell its own exception apart.
CellChangeScope::CellChangeScope(Workbook &book, const QString &label, const QString &mergeKey)
    : m_book(book), m_exceptions(std::uncaught_exceptions())
{
    m_book.beginCellChanges(label, mergeKey);
}

CellChangeScope::~CellChangeScope()
{
    // Leaving through a new exception abandons the changes; leaving normally ends the scope.
    if (std::uncaught_exceptions() > m_exceptions)
        m_book.abandonCellChanges();
    else
        m_book.endCellChanges();
}
