/*
 * Turns a Workbook into the bytes of a BIFF8 .xls file wrapped in an OLE2 container. Writer::run
 * checks the sheet limits and gathers the used styles into font, number-format, palette and XF
 * tables. It then writes each sheet into its own buffer, which fills the shared string table, and
 * writes the globals after that. Each sheet's offset is patched into its BOUNDSHEET record, and
 * the joined stream goes through libgsf. Buffer builds little-endian fields and splits long
 * records; SstWriter lays out the shared strings with their ExtSST index. A Writer keeps tables
 * for one save, so each save needs a fresh one.
 */
#include "formats/XlsWriter.h"

#include "workbook/SheetNames.h"
#include "workbook/Workbook.h"
#include "formats/WorkbookFile.h"
#include "formats/XlsBiff.h"
#include "formats/XlsError.h"
#include "formats/XlsFormat.h"
#include "ui/SafeSave.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <vector>

using namespace biff;

namespace {

// Number-format indices below this are taken by built-in formats, so custom codes are numbered
// 164, 165 and so on.
constexpr int FirstCustomFormat = 164;
// Index 15 is the default cell XF (FirstCellXf - 1), which style 0, unused styles and COLINFO/ROW
// records point at.
constexpr int FirstCellXf = 16;    // 15 style XFs and the default cell XF come first

// Byte sink for BIFF data; every multi-byte field is written little-endian, low byte first.
class Buffer {
public:
    std::vector<unsigned char> bytes;

    size_t size() const { return bytes.size(); }
    void u8(unsigned v) { bytes.push_back((unsigned char)(v)); }
    void u16(unsigned v)
    {
        bytes.push_back((unsigned char)(v & 0xFF));
        bytes.push_back((unsigned char)((v >> 8) & 0xFF));
    }
    void u32(quint32 v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    // Writes the IEEE double's bit pattern as two little-endian 32-bit halves, low half first.
    void f64(double d)
    {
        quint64 v;
        std::memcpy(&v, &d, 8);
        u32(quint32(v));
        u32(quint32(v >> 32));
    }
    // Overwrites four bytes already written, used to fill in a placeholder once its value is
    // known; `at + 3` must lie inside the buffer.
    void put32At(size_t at, quint32 v)
    {
        for (int k = 0; k < 4; ++k)
            bytes[at + size_t(k)] = (unsigned char)((v >> (8 * k)) & 0xFF);
    }
    void append(const Buffer &o) { bytes.insert(bytes.end(), o.bytes.begin(), o.bytes.end()); }

    // A record; data longer than one record goes on in CONTINUE records.
    void record(quint16 type, const Buffer &data)
    {
        // The do-while writes a header even for empty data, which is how EOF gets its zero-length
        // record. Data of 2.5 times MaxRecordData becomes one record of the given type and two
        // CONTINUE records.
        size_t at = 0;
        quint16 t = type;
        do {
            const size_t n = std::min<size_t>(MaxRecordData, data.size() - at);
            u16(t);
            u16(unsigned(n));
            bytes.insert(bytes.end(), data.bytes.begin() + qsizetype(at), data.bytes.begin() + qsizetype(at + n));
            at += n;
            t = rCONTINUE;
        } while (at < data.size());
    }
};

// True when every UTF-16 unit fits in one byte, so the string may be stored in the compressed
// 8-bit form.
bool fitsLatin1(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return false;
    return true;
}

// Characters of `s` from `from`, `n` of them, compressed or UTF-16.
void putChars(Buffer &b, const QString &s, qsizetype from, qsizetype n, bool wide)
{
    // Works on UTF-16 units, not characters. In compressed form only the low byte of each unit is
    // kept, so callers pass `wide` false only after fitsLatin1 holds.
    const char16_t *p = reinterpret_cast<const char16_t *>(s.constData()) + from;
    for (qsizetype k = 0; k < n; ++k) {
        if (wide)
            b.u16(p[k]);
        else
            b.u8(p[k]);
    }
}

// The shared string table, split into CONTINUE records so that no string
// header is split, no surrogate pair is parted, and every split inside the
// characters repeats the flag.
class SstWriter {
public:
    // `streamOffset` is where the SST record will start in the stream.
    void write(Buffer &out, const std::vector<QString> &strings, quint32 total)
    {
        // ExtSST keeps one entry per bucket of strings. For 100 strings the bucket is 8 (the
        // minimum); for 2000 strings it is (2000+127)/128 = 16, which keeps the entry count near
        // 128 or below.
        const size_t base = out.size();
        const size_t n = strings.size();
        const size_t bucket = std::max<size_t>(8, (n + 127) / 128);
        Buffer extsst;
        extsst.u16(unsigned(bucket));

        Buffer rec; // data of the record being filled
        quint16 type = rSST;
        size_t recStart = out.size(); // where the current record's header goes
        // Emits the pending data as one record. The first flush gives SST and later ones CONTINUE,
        // and recStart then points at the next record's header.
        auto flush = [&] {
            out.u16(type);
            out.u16(unsigned(rec.size()));
            out.append(rec);
            rec.bytes.clear();
            type = rCONTINUE;
            recStart = out.size();
        };
        // SST data starts with the total number of string references, then the number of unique
        // strings.
        rec.u32(total);
        rec.u32(quint32(n));
        for (size_t i = 0; i < n; ++i) {
            const QString &s = strings[i];
            const bool wide = !fitsLatin1(s);
            const size_t cw = wide ? 2 : 1;
            // Header plus the first character (two units for a surrogate
            // pair) must fit.
            const size_t first = s.isEmpty() ? 0 : (wide && s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1) * cw;
            // Each string header is 3 bytes (16-bit length and flag byte). If the header and first
            // character would not fit, the record is closed so the header starts the next
            // CONTINUE.
            if (rec.size() + 3 + first > size_t(MaxRecordData))
                flush();
            // The first string of each bucket gets an entry: its stream position and its offset
            // from the start of its record, the 4-byte header included.
            if (i % bucket == 0) {
                extsst.u32(quint32(recStart + 4 + rec.size() - base + base));
                extsst.u16(unsigned(4 + rec.size()));
                extsst.u16(0);
            }
            rec.u16(unsigned(s.size()));
            rec.u8(wide ? 1 : 0);
            qsizetype done = 0;
            while (done < s.size()) {
                // Room is counted in whole units of the chosen width. An odd leftover byte in wide
                // mode stays unused.
                const qsizetype room = qsizetype((size_t(MaxRecordData) - rec.size()) / cw);
                qsizetype take = std::min(room, s.size() - done);
                // Never part a surrogate pair: readers decode each record's
                // characters on their own.
                if (wide && take > 0 && done + take < s.size() && s.at(done + take - 1).isHighSurrogate()
                    && s.at(done + take).isLowSurrogate())
                    --take;
                putChars(rec, s, done, take, wide);
                done += take;
                // The string goes on in a new CONTINUE record, whose first byte must repeat the
                // compressed/wide flag.
                if (done < s.size()) {
                    flush();
                    rec.u8(wide ? 1 : 0);
                }
            }
        }
        // The last, partly filled record is always written, even when it holds only the two
        // counts.
        flush();
        m_extsst = extsst;
    }
    const Buffer &extsst() const { return m_extsst; }

private:
    Buffer m_extsst;
};

// Identity of a FONT record; equal keys share one font index.
struct FontKey {
    QString name;
    int height;
    bool bold, italic, underline, strike;
    int color;
    bool operator==(const FontKey &o) const
    {
        return name == o.name && height == o.height && bold == o.bold && italic == o.italic
            && underline == o.underline && strike == o.strike && color == o.color;
    }
};
size_t qHash(const FontKey &k, size_t seed = 0)
{
    // The four style flags are folded into one bit set, so fonts differing only in flags still
    // hash apart.
    return qHashMulti(seed, k.name, k.height, int(k.bold) | int(k.italic) << 1 | int(k.underline) << 2 | int(k.strike) << 3,
                      k.color);
}

// Returns the keys in ascending order, so the column and row records come out in order.
std::vector<int> keysOf(const QHash<int, int> &h)
{
    std::vector<int> keys;
    keys.reserve(size_t(h.size()));
    for (auto it = h.cbegin(); it != h.cend(); ++it)
        keys.push_back(it.key());
    std::sort(keys.begin(), keys.end());
    return keys;
}

class Writer {
public:
    explicit Writer(const Workbook &book) : m_book(book)
    {
        // Starts from the 56 standard palette colours; colorIndex may later overwrite entries.
        for (int i = 0; i < 56; ++i)
            m_palette.push_back(standardPaletteColor(i).rgb());
    }

    QByteArray run()
    {
        // BIFF needs at least one BOUNDSHEET, so an empty workbook is refused before anything is
        // built.
        if (m_book.pageCount() == 0)
            throw XlsError(QStringLiteral("A workbook without pages cannot be saved"));
        // Limits and styles must be settled before any record is written, since sheets and globals
        // read the tables collectStyles fills.
        checkLimits();
        collectStyles();

        // Sheets first, into their own buffers, so that the shared strings
        // are known when the globals are written.
        std::vector<Buffer> sheets;
        // Writing a sheet calls sst() for every text cell. The shared string table is therefore
        // complete only after all sheets are done.
        for (int i = 0; i < m_book.pageCount(); ++i)
            sheets.push_back(writeSheet(m_book.page(i), i == m_book.activePageIndex()));

        Buffer g;
        std::vector<size_t> sheetOffsetAt;
        writeGlobals(g, sheetOffsetAt);
        // Sheets follow the globals back to back. With globals of 3000 bytes and sheets of 500 and
        // 800, the BOF offsets are 3000 and 3500.
        size_t offset = g.size();
        for (size_t i = 0; i < sheets.size(); ++i) {
            g.put32At(sheetOffsetAt[i], quint32(offset));
            offset += sheets[i].size();
        }
        for (const Buffer &s : sheets)
            g.append(s);
        // Some readers expect a Workbook stream of at least one big block.
        if (g.size() < 4096)
            g.bytes.resize(4096, 0);
        return container(g);
    }

private:
    // Throws on the first cell that holds a value beyond the .xls grid; cells that are empty with
    // no text pass even when styled.
    void checkLimits() const
    {
        WorkbookFile::checkCellTexts(m_book, WorkbookFile::MaxCellText, QStringLiteral("an Excel 97 cell"));
        // An .xls sheet ends at IV65536. A value past it would be lost, so the
        // save is refused; formatting out there (styled empty cells, widths,
        // heights, merges) is left out of the file.
        for (int i = 0; i < m_book.pageCount(); ++i) {
            const Page &p = m_book.page(i);
            p.forEachCellView([&](int row, const CellView &c) {
                if ((row < Page::XlsRows && c.col < Page::XlsCols) || (c.kind == CellKind::Empty && c.text.isEmpty()))
                    return;
                throw XlsError(QStringLiteral("Cell %1 on page \"%2\" lies outside what an .xls sheet holds "
                                              "(%3 rows and %4 columns, A1 to %5); save the workbook as .xlsx "
                                              "to keep it")
                                   .arg(Page::cellName(c.col, row), p.caption(), QString::number(Page::XlsRows),
                                        QString::number(Page::XlsCols),
                                        Page::cellName(Page::XlsCols - 1, Page::XlsRows - 1)));
            });
        }
    }

    // Returns a BIFF colour index; palette entry i is index i + 8, as indices 0-7 are fixed
    // colours. An exact match is used first.
    int colorIndex(const QColor &c)
    {
        const QRgb rgb = c.rgb() & 0xFFFFFF;
        for (size_t i = 0; i < m_palette.size(); ++i)
            if ((m_palette[i] & 0xFFFFFF) == rgb)
                return int(i) + 8;
        // Not in the palette: take over a slot no used colour needs, from the end.
        for (int i = int(m_palette.size()) - 1; i >= 0; --i) {
            if (!m_paletteUsed[size_t(i)]) {
                m_palette[size_t(i)] = rgb;
                m_paletteUsed[size_t(i)] = true;
                m_paletteChanged = true;
                return i + 8;
            }
        }
        // Palette full: the nearest colour.
        int best = 0;
        long bestD = -1;
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const long dr = qRed(m_palette[i]) - c.red(), dg = qGreen(m_palette[i]) - c.green(),
                       db = qBlue(m_palette[i]) - c.blue();
            const long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = int(i);
            }
        }
        return best + 8;
    }

    // Must run before any colorIndex call for fonts or fills. Otherwise a new colour could
    // overwrite a palette entry that another used style needs unchanged.
    void collectStyles()
    {
        // Which styles are used, and which palette entries they need as they are.
        std::vector<bool> used(size_t(m_book.styleCount()), false);
        // Style 0 is always treated as used because it supplies the default font, format and XF.
        used[0] = true;
        for (int i = 0; i < m_book.pageCount(); ++i)
            m_book.page(i).forEachCellView([&](int, const CellView &c) {
                // Style numbers beyond the workbook's style count are ignored here. writeSheet
                // maps them to style 0's XF.
                if (c.style < used.size())
                    used[c.style] = true;
            });
        m_paletteUsed.assign(m_palette.size(), false);
        auto markExact = [&](const QColor &c) {
            if (!c.isValid())
                return;
            for (size_t i = 0; i < m_palette.size(); ++i)
                if ((m_palette[i] & 0xFFFFFF) == (c.rgb() & 0xFFFFFF)) {
                    m_paletteUsed[i] = true;
                    return;
                }
        };
        for (size_t s = 0; s < used.size(); ++s)
            if (used[s]) {
                markExact(m_book.style(quint32(s)).fontColor);
                markExact(m_book.style(quint32(s)).fillColor);
            }
        // The default font fills indices 0-3 (index 4 is never used).
        fontIndex(m_book.style(0));
        while (m_fonts.size() < 4)
            m_fonts.push_back(m_fonts[0]);
        // Style 0 and unused styles map to XF 15. Used styles get 16, 17, … in style order: if
        // only styles 2 and 5 are used, they get XFs 16 and 17.
        m_xfOfStyle.assign(used.size(), FirstCellXf - 1);
        for (size_t s = 1; s < used.size(); ++s) {
            if (!used[s])
                continue;
            const CellStyle &st = m_book.style(quint32(s));
            m_xfOfStyle[s] = FirstCellXf + int(m_cellXfs.size());
            m_cellXfs.push_back(st);
        }
        // Number formats of all XFs.
        formatIndex(m_book.style(0).numberFormat);
        for (const CellStyle &st : m_cellXfs) {
            fontIndex(st);
            formatIndex(st.numberFormat);
        }
    }

    int fontIndex(const CellStyle &s)
    {
        // 0x7FFF is the automatic font colour, used when the style sets none.
        FontKey k{s.fontName, s.fontHeight, s.bold, s.italic, s.underline, s.strikeOut,
                  s.fontColor.isValid() ? colorIndex(s.fontColor) : 0x7FFF};
        auto it = m_fontIndex.constFind(k);
        if (it != m_fontIndex.constEnd())
            return *it;
        m_fonts.push_back(k);
        const int n = int(m_fonts.size()) - 1;
        // Skipping index 4: the fifth font in m_fonts (n = 4) gets index 5, the sixth gets 6.
        const int idx = n < 4 ? n : n + 1; // index 4 is never used
        m_fontIndex.insert(k, idx);
        return idx;
    }

    int formatIndex(const QString &code)
    {
        // Built-in codes keep their fixed index and get no FORMAT record.
        const int b = XlsFormat::builtinIndex(code);
        if (b >= 0)
            return b;
        auto it = m_formatIndex.constFind(code);
        if (it != m_formatIndex.constEnd())
            return *it;
        // Custom codes are numbered in first-use order, so the second new code gets 165.
        // m_formatOrder keeps that order for the FORMAT records.
        const int idx = FirstCustomFormat + int(m_formatIndex.size());
        m_formatIndex.insert(code, idx);
        m_formatOrder.push_back(code);
        return idx;
    }

    quint32 sst(const QString &s)
    {
        // The total counts every reference, duplicates included. For "a", "b", "a" the total is 3,
        // the unique strings are 2, and the indices are 0, 1, 0.
        ++m_sstTotal;
        auto it = m_sstIndex.constFind(s);
        if (it != m_sstIndex.constEnd())
            return *it;
        const quint32 idx = quint32(m_sstStrings.size());
        m_sstIndex.insert(s, idx);
        m_sstStrings.push_back(s);
        return idx;
    }

    static void bof(Buffer &out, quint16 kind)
    {
        Buffer d;
        d.u16(Biff8Version);
        d.u16(kind);
        d.u16(0x0DBB); // build
        d.u16(0x07CC); // year
        d.u32(0x00000041);
        d.u32(0x00000006);
        out.record(rBOF, d);
    }

    static void eof(Buffer &out) { out.record(rEOF, Buffer()); }

    void xf(Buffer &out, int font, int format, bool style, const CellStyle &s)
    {
        Buffer d;
        d.u16(unsigned(font));
        d.u16(unsigned(format));
        // The two masks set protection, the style flag and the parent XF field; see the comment
        // for the per-case meaning.
        d.u16(style ? 0xFFF5 : 0x0001); // style XFs: locked, style, no parent; cells: locked, parent 0
        // Horizontal alignment takes the low three bits, wrap is bit 3 and vertical alignment
        // starts at bit 4.
        d.u8(unsigned(s.hAlign) | (s.wrap ? 0x08 : 0) | unsigned(s.vAlign) << 4);
        d.u8(0);                    // rotation
        d.u8(0);                    // indent
        d.u8(style ? 0x00 : 0xFC);  // number, font, alignment, border, fill and protection set here
        d.u16(0);                   // border lines
        d.u16(0);                   // left and right border colours
        quint32 fill = 0;
        // 64 and 65 are the system foreground and background colour indices, kept when there is no
        // fill.
        unsigned fore = 64, back = 65;
        if (s.fillColor.isValid()) {
            // Fill pattern 1 (solid) sits in bits 26 and up of this field; the fill colour then
            // goes into the foreground index.
            fill = quint32(1) << 26; // solid
            fore = unsigned(colorIndex(s.fillColor));
        }
        d.u32(fill);                // top/bottom/diagonal borders and the fill pattern
        d.u16(fore | back << 7);
        out.record(rXF, d);
    }

    // Records are written in the order a BIFF8 globals stream expects. BOUNDSHEET offsets are left
    // as zero and their positions collected into `sheetOffsetAt` for run() to patch.
    void writeGlobals(Buffer &g, std::vector<size_t> &sheetOffsetAt)
    {
        bof(g, BofGlobals);
        {
            Buffer d;
            d.u16(1200); // UTF-16
            g.record(rCODEPAGE, d);
        }
        {
            Buffer d;
            d.u16(0x0168);
            d.u16(0x001E);
            d.u16(0x4000);
            d.u16(0x2000);
            d.u16(0x0038);
            // The active page becomes the selected tab of the window.
            d.u16(unsigned(m_book.activePageIndex()));
            d.u16(0);
            d.u16(1);
            d.u16(600);
            g.record(rWINDOW1, d);
        }
        {
            Buffer d;
            d.u16(m_book.date1904() ? 1 : 0);
            g.record(rDATEMODE, d);
        }
        // FONT records follow m_fonts order, which matches the indices fontIndex handed out, with
        // index 4 absent.
        for (const FontKey &f : m_fonts) {
            Buffer d;
            d.u16(unsigned(f.height));
            d.u16((f.bold ? 0x01 : 0) | (f.italic ? 0x02 : 0) | (f.strike ? 0x08 : 0)); // bit 0 mirrors the weight for older readers
            d.u16(unsigned(f.color));
            d.u16(f.bold ? 700 : 400);
            d.u16(0); // super/subscript
            d.u8(f.underline ? 1 : 0);
            d.u8(0); // family
            d.u8(0); // charset
            d.u8(0);
            // Font names are cut to 255 characters because their length field is one byte.
            const QString name = f.name.left(255);
            const bool wide = !fitsLatin1(name);
            d.u8(unsigned(name.size()));
            d.u8(wide ? 1 : 0);
            putChars(d, name, 0, name.size(), wide);
            g.record(rFONT, d);
        }
        for (const QString &code : m_formatOrder) {
            Buffer d;
            d.u16(unsigned(m_formatIndex.value(code)));
            const QString c = code.left(255);
            const bool wide = !fitsLatin1(c);
            d.u16(unsigned(c.size()));
            d.u8(wide ? 1 : 0);
            putChars(d, c, 0, c.size(), wide);
            g.record(rFORMAT, d);
        }
        const CellStyle &def = m_book.style(0);
        const int defFont = fontIndex(def);
        const int defFormat = formatIndex(def.numberFormat);
        // XFs 0-14 are style XFs and XF 15 is the default cell XF. The rest follow in m_cellXfs
        // order so that each matches the index stored in m_xfOfStyle.
        for (int i = 0; i < FirstCellXf - 1; ++i)
            xf(g, defFont, defFormat, true, def);
        xf(g, defFont, defFormat, false, def);
        for (const CellStyle &s : m_cellXfs)
            xf(g, fontIndex(s), formatIndex(s.numberFormat), false, s);
        {
            Buffer d;
            d.u16(0x8000); // built-in style on XF 0
            d.u8(0);       // Normal
            d.u8(0xFF);
            g.record(rSTYLE, d);
        }
        // PALETTE comes after the XF records, so fill colours colorIndex placed while writing them
        // are already in it.
        if (m_paletteChanged) {
            Buffer d;
            d.u16(unsigned(m_palette.size()));
            for (QRgb c : m_palette) {
                d.u8(unsigned(qRed(c)));
                d.u8(unsigned(qGreen(c)));
                d.u8(unsigned(qBlue(c)));
                d.u8(0);
            }
            g.record(rPALETTE, d);
        }
        const QStringList names = SheetNames::forSaving(m_book.pageCaptions());
        for (int i = 0; i < m_book.pageCount(); ++i) {
            Buffer d;
            // The offset field is the first data field, right after the 4-byte record header;
            // BOUNDSHEET data is small enough never to split.
            sheetOffsetAt.push_back(g.size() + 4);
            d.u32(0); // patched once the sheet offsets are known
            d.u8(0);  // visible
            d.u8(0);  // worksheet
            const QString &name = names.at(i);
            const bool wide = !fitsLatin1(name);
            d.u8(unsigned(name.size()));
            d.u8(wide ? 1 : 0);
            putChars(d, name, 0, name.size(), wide);
            g.record(rBOUNDSHEET, d);
        }
        SstWriter sw;
        // The SST is written after all sheets have called sst(), so its counts and indices match
        // the LABELSST records.
        sw.write(g, m_sstStrings, m_sstTotal);
        g.record(rEXTSST, sw.extsst());
        eof(g);
    }

    Buffer writeSheet(const Page &p, bool active)
    {
        Buffer s;
        bof(s, BofWorksheet);
        {
            Buffer d;
            d.u16(0x0001); // rows whose height is not stored differ from the default font's
            // Heights are converted to twips and capped at 0x7FFF so they fit the 15-bit field.
            d.u16(unsigned(std::min(0x7FFF, pixelsToTwips(p.defaultRowHeight()))));
            s.record(rDEFAULTROWHEIGHT, d);
        }
        {
            Buffer d;
            // Pixels to a character count, rounded down. A default width of 64 gives (64 - 8 + 3)
            // / 7 = 8; widths below 5 give 0.
            d.u16(unsigned(std::max(0, (p.defaultColumnWidth() - 8 + 3) / 7)));
            s.record(rDEFCOLWIDTH, d);
        }
        {
            // Explicit widths as runs of equal columns.
            std::vector<int> cols = keysOf(p.columnWidths());
            std::erase_if(cols, [](int c) { return c >= Page::XlsCols; });
            std::sort(cols.begin(), cols.end());
            // Adjacent columns of equal width share one COLINFO record. Columns 2, 3, 4 at 80 and
            // 5 at 90 give records 2-4 and 5-5.
            for (size_t i = 0; i < cols.size();) {
                size_t j = i;
                const int w = p.columnWidth(cols[i]);
                while (j + 1 < cols.size() && cols[j + 1] == cols[j] + 1 && p.columnWidth(cols[j + 1]) == w)
                    ++j;
                Buffer d;
                d.u16(unsigned(cols[i]));
                d.u16(unsigned(cols[j]));
                d.u16(unsigned(std::min(0xFFFF, pixelsToWidth(w))));
                d.u16(FirstCellXf - 1);
                // A zero width marks the run as hidden.
                d.u16(w == 0 ? 0x0001 : 0x0000);
                d.u16(0);
                s.record(rCOLINFO, d);
                i = j + 1;
            }
        }
        {
            Buffer d;
            d.u32(0);
            // Last row and column are written as one past the end, from the page's counts.
            d.u32(quint32(p.rowCount()));
            d.u16(0);
            d.u16(unsigned(p.columnCount()));
            d.u16(0);
            s.record(rDIMENSIONS, d);
        }
        {
            std::vector<int> rows = keysOf(p.rowHeights());
            std::erase_if(rows, [](int r) { return r >= Page::XlsRows; });
            std::sort(rows.begin(), rows.end());
            for (int r : rows) {
                const int h = p.rowHeight(r);
                Buffer d;
                d.u16(unsigned(r));
                d.u16(0);
                d.u16(0);
                d.u16(unsigned(std::min(0x7FFF, pixelsToTwips(h))));
                d.u16(0);
                d.u16(0);
                // Bit 0x40 marks the height as set for this row, and a zero height also sets the
                // hidden bit 0x20.
                d.u16(0x0100 | 0x40 | (h == 0 ? 0x20 : 0));
                d.u16(FirstCellXf - 1);
                s.record(rROW, d);
            }
        }
        Buffer cell;
        p.forEachCell([&](int row, const Cell &c) {
            if (row >= Page::XlsRows || c.col >= Page::XlsCols)
                return; // only formatting can be out there (checkLimits)
            // Styles beyond the table fall back to style 0's XF.
            const int xfi = m_xfOfStyle[c.style < m_xfOfStyle.size() ? c.style : 0];
            cell.bytes.clear();
            cell.u16(unsigned(row));
            cell.u16(c.col);
            cell.u16(unsigned(xfi));
            // Infinite and NaN numbers are not written as NUMBER; they fall through to text or,
            // when styled, a blank cell.
            if (c.kind == CellKind::Number && std::isfinite(c.number)) {
                cell.f64(c.number);
                s.record(rNUMBER, cell);
            } else if (!c.text.isEmpty()) {
                cell.u32(sst(c.text));
                s.record(rLABELSST, cell);
            } else if (c.style != 0) {
                s.record(rBLANK, cell);
            }
        });
        {
            Buffer d;
            // The two values differ only in the bits that mark this sheet as the selected, shown
            // tab.
            d.u16(active ? 0x06B6 : 0x00B6);
            d.u16(0);
            d.u16(0);
            d.u32(64);
            d.u16(0);
            d.u16(0);
            d.u32(0);
            s.record(rWINDOW2, d);
        }
        {
            // The active cell is clamped into the grid, since the SELECTION fields cannot hold
            // positions past it.
            const QPoint a(std::min(p.activeCell().x(), Page::XlsCols - 1),
                           std::min(p.activeCell().y(), Page::XlsRows - 1));
            Buffer d;
            d.u8(3);
            d.u16(unsigned(a.y()));
            d.u16(unsigned(a.x()));
            d.u16(0);
            d.u16(1);
            d.u16(unsigned(a.y()));
            d.u16(unsigned(a.y()));
            d.u8(unsigned(a.x()));
            d.u8(unsigned(a.x()));
            s.record(rSELECTION, d);
        }
        QList<QRect> m;
        for (const QRect &r : p.mergedRanges()) {
            // Merges are clipped to the grid. A clipped range is kept only if it still covers more
            // than one cell.
            const QRect in = r & QRect(0, 0, Page::XlsCols, Page::XlsRows);
            if (in == r)
                m.append(r);
            else if (in.width() * qint64(in.height()) > 1)
                m.append(in);
        }
        // 1026 ranges take 2 + 1026 × 8 = 8210 bytes, so each MERGEDCELLS record fits without
        // CONTINUE. QRect bottom() and right() are inclusive, as the record wants.
        for (qsizetype at = 0; at < m.size(); at += 1026) {
            const qsizetype n = std::min<qsizetype>(1026, m.size() - at);
            Buffer d;
            d.u16(unsigned(n));
            for (qsizetype k = at; k < at + n; ++k) {
                d.u16(unsigned(m[k].top()));
                d.u16(unsigned(m[k].bottom()));
                d.u16(unsigned(m[k].left()));
                d.u16(unsigned(m[k].right()));
            }
            s.record(rMERGEDCELLS, d);
        }
        eof(s);
        return s;
    }

    static QByteArray container(const Buffer &stream)
    {
        // gsf_init runs only once per process, on the first save.
        static const bool inited = [] {
            gsf_init();
            return true;
        }();
        (void)inited;
        GsfOutput *mem = gsf_output_memory_new();
        GsfOutfile *ole = gsf_outfile_msole_new(mem);
        bool ok = ole != nullptr;
        if (ok) {
            GsfOutput *child = gsf_outfile_new_child(ole, "Workbook", FALSE);
            // The whole BIFF stream goes into one OLE2 stream named "Workbook". The child must be
            // closed before the container, which writes the directory when it closes.
            ok = child && gsf_output_write(child, stream.size(), stream.bytes.data());
            if (child) {
                ok = gsf_output_close(child) && ok;
                g_object_unref(child);
            }
            ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
            g_object_unref(ole);
        }
        QByteArray out;
        if (ok) {
            const guint8 *bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
            out = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(gsf_output_size(mem)));
        }
        // The memory output may already be closed by closing the container; it is closed here only
        // if not.
        if (!gsf_output_is_closed(mem))
            gsf_output_close(mem);
        g_object_unref(mem);
        if (!ok || out.isEmpty())
            throw XlsError(QStringLiteral("The OLE2 container could not be built"));
        return out;
    }

    const Workbook &m_book;
    std::vector<QRgb> m_palette;
    std::vector<bool> m_paletteUsed;
    bool m_paletteChanged = false;
    std::vector<FontKey> m_fonts;
    QHash<FontKey, int> m_fontIndex;
    QHash<QString, int> m_formatIndex;
    std::vector<QString> m_formatOrder;
    std::vector<CellStyle> m_cellXfs;
    std::vector<int> m_xfOfStyle;
    QHash<QString, quint32> m_sstIndex;
    std::vector<QString> m_sstStrings;
    quint32 m_sstTotal = 0;
};

} // namespace

// Builds a fresh Writer each time, since its style, palette and string tables belong to one save.
QByteArray XlsWriter::toBytes(const Workbook &book) { return Writer(book).run(); }

void XlsWriter::writeFile(const Workbook &book, const QString &path)
{
    // The file is touched only after the whole .xls has been built, so a failed conversion leaves
    // any existing file unchanged.
    const QByteArray bytes = toBytes(book);
    safesave::Error e;
    if (!safesave::writeFile(path, bytes, &e))
        throw XlsError(QStringLiteral("Cannot write \"%1\": %2").arg(path, e.text));
}
