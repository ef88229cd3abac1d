/*
 * Opens an Excel 97 (BIFF8) workbook and fills a Workbook with its worksheets, from a file or from
 * bytes in memory. WorkbookStream checks the file's header, opens the OLE2 container with libgsf
 * and finds its Workbook stream. RecordStream reads that stream one record at a time through a
 * sliding window and joins CONTINUE fragments to their record. Reader first reads the globals
 * (fonts, formats, XFs, palette, sheet list, shared strings) and turns each XF into a workbook
 * style. Only then does it visit each worksheet at its BOUNDSHEET offset to place cells, sizes,
 * merges and the active cell. Every unreadable condition ends in an XlsError thrown through
 * fail().
 */
#include "formats/XlsReader.h"

#include "workbook/Workbook.h"
#include "formats/XlsBiff.h"
#include "formats/XlsError.h"
#include "formats/XlsFormat.h"
#include "formats/WorkbookFile.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QLocale>
#include <algorithm>
#include <map>
#include <cmath>
#include <optional>
#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>
#include <vector>

using namespace biff;

namespace {

// Every format error in this file goes through here, so callers see a single exception type,
// XlsError::unreadable, carrying a reason in words.
[[noreturn]] void fail(const QString &why) { throw XlsError::unreadable(why); }

// Gives four zero-padded hex digits for record types and versions in messages. toUpper also raises
// the prefix, so the replace lowers it again: 0xab becomes "0x00AB".
QString hex(unsigned v) { return QStringLiteral("0x%1").arg(v, 4, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x'); }

// ---- OLE2 container ----

// The Workbook stream of the container, read in place: neither the file nor
// the stream is ever held whole in memory.
class WorkbookStream {
public:
    // Releases in the reverse order of creation: the stream, then the container, then the file
    // input. Any pointer that open() never reached stays null and is skipped.
    ~WorkbookStream()
    {
        if (m_stream)
            g_object_unref(m_stream);
        if (m_ole)
            g_object_unref(m_ole);
        if (m_input)
            g_object_unref(m_input);
    }
    GsfInput *stream() const { return m_stream; }
    size_t size() const { return m_size; }

    // `head` is the start of the file (at least its first 8 bytes when it has
    // them), `input` the whole file, `fileSize` its size. Takes `input`.
    void open(const QByteArray &head, GsfInput *input, qint64 fileSize)
    {
        // Taken before any check, so the destructor still releases the input when one of the
        // checks below throws.
        m_input = input;
        static const unsigned char oleMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        if (fileSize <= 0)
            fail(QStringLiteral("the file is empty"));
        const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
        // Only a file that starts with the eight-byte container signature goes on. Other headers
        // are matched against a few known kinds, so that the message can name what the file is.
        if (head.size() < 8 || std::memcmp(b, oleMagic, 8) != 0) {
            // Compares the first little-endian word, which needs only four bytes of head.
            if (head.size() >= 4 && (u16(b) == 0x0009 || u16(b) == 0x0209 || u16(b) == 0x0409 || u16(b) == 0x0809))
                fail(QStringLiteral("it is an Excel 2.x to 4.0 file, which is older than Excel 97"));
            if (head.startsWith("PK\x03\x04"))
                fail(QStringLiteral("it is a zip archive (an .xlsx file?), not an Excel 97 file"));
            fail(QStringLiteral("it has no OLE2 compound document header"));
        }
        if (!m_input)
            fail(QStringLiteral("its container cannot be opened"));
        GError *err = nullptr;
        // On failure libgsf fills `err`, which is freed here once its text has been copied into
        // the message.
        m_ole = gsf_infile_msole_new(m_input, &err);
        if (!m_ole) {
            const QString msg = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
            if (err)
                g_error_free(err);
            fail(QStringLiteral("its OLE2 container is damaged (%1)").arg(msg));
        }
        int workbookIndex = -1;
        bool biff5 = false;
        // Walks the container's top-level entries and compares names without regard to case. If
        // several match, the last one wins. A "Book" entry with no "Workbook" entry gives the
        // BIFF5 message instead of the generic one.
        const int n = gsf_infile_num_children(m_ole);
        for (int i = 0; i < n; ++i) {
            const char *name = gsf_infile_name_by_index(m_ole, i);
            if (!name)
                continue;
            const QString s = QString::fromUtf8(name);
            if (s.compare(u"Workbook", Qt::CaseInsensitive) == 0)
                workbookIndex = i;
            else if (s.compare(u"Book", Qt::CaseInsensitive) == 0)
                biff5 = true;
        }
        // The BIFF5 case is checked only after the whole walk, because a container may hold both
        // names.
        if (workbookIndex < 0) {
            if (biff5)
                fail(QStringLiteral("it is an Excel 5.0/95 file (BIFF5), which is older than Excel 97"));
            fail(QStringLiteral("its container holds no Workbook stream"));
        }
        // Through the class so that the reason comes back as an error, not a console warning.
        auto *cls = G_TYPE_CHECK_CLASS_CAST(G_OBJECT_GET_CLASS(m_ole), GSF_INFILE_TYPE, GsfInfileClass);
        // The child is opened by its index from the walk above, so the name is not looked up a
        // second time.
        m_stream = cls->child_by_index(m_ole, workbookIndex, &err);
        if (!m_stream) {
            const QString msg = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
            if (err)
                g_error_free(err);
            fail(QStringLiteral("its Workbook stream cannot be opened (%1)").arg(msg));
        }
        const gsf_off_t size = gsf_input_size(m_stream);
        // The stream lives inside the file, so it cannot be larger than the file.
        if (size < 0 || size > gsf_off_t(fileSize))
            fail(QStringLiteral("its Workbook stream claims %1 bytes in a file of %2 bytes").arg(size).arg(fileSize));
        // Both bounds were checked just above, so the cast cannot wrap.
        m_size = size_t(size);
    }

    // May be called before every read. The function-local static runs gsf_init and installs the
    // handlers once per process, and C++ makes that first initialisation thread-safe.
    static void initGsf()
    {
        // The empty handler swallows warnings, criticals and messages for the two libgsf log
        // domains only. Other domains keep their normal handlers.
        static const bool inited = [] {
            gsf_init();
            // A damaged container is reported through our own error; libgsf's
            // console warnings about it would only be noise.
            for (const char *domain : {"libgsf", "libgsf:msole"})
                g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_MESSAGE),
                                  [](const gchar *, GLogLevelFlags, const gchar *, gpointer) {}, nullptr);
            return true;
        }();
        (void)inited;
    }

private:
    GsfInput *m_input = nullptr;
    GsfInfile *m_ole = nullptr;
    GsfInput *m_stream = nullptr;
    size_t m_size = 0;
};

// ---- records ----

// One record with its CONTINUE fragments joined; `frags` are the offsets in
// `data` where each CONTINUE fragment starts.
struct Record {
    // The record's type word, as read from its header.
    quint16 type = 0;
    size_t offset = 0; // of the header in the stream
    const unsigned char *data = nullptr;
    // The joined length, so a record with CONTINUE fragments can hold more than a single header's
    // 16-bit length.
    size_t size = 0;
    // Kept ascending, since each offset is pushed as the buffer grows. readString depends on this
    // order for its lower_bound.
    std::vector<size_t> frags;

    // Each field read below must be preceded by need() covering it: w, d and b do no bounds check
    // of their own.
    void need(size_t n) const
    {
        if (size < n)
            fail(QStringLiteral("record %1 at offset %2 has %3 bytes, fewer than the %4 it needs")
                     .arg(hex(type))
                     .arg(offset)
                     .arg(size)
                     .arg(n));
    }
    // Little-endian reads at byte offsets into the joined data.
    quint16 w(size_t at) const { return u16(data + at); }
    quint32 d(size_t at) const { return u32(data + at); }
    unsigned char b(size_t at) const { return data[at]; }
};

// Gives the records of the Workbook stream in order, with seek() for jumping to a sheet's BOF.
// Record data points either into the read window or into m_buf, so a Record becomes stale on the
// next call to next().
class RecordStream {
public:
    // `size` must be the stream's size as checked by WorkbookStream::open. Every bound below
    // relies on it.
    RecordStream(GsfInput *in, size_t size) : m_in(in), m_size(size) {}
    size_t size() const { return m_size; }
    size_t pos() const { return m_pos; }
    void seek(size_t pos) { m_pos = pos; }
    // A record needs at least its four header bytes. Fewer trailing bytes count as the end, not as
    // an error.
    bool atEnd() const { return m_pos + 4 > m_size; }

    // Reads the next record; false at the end of the stream. The record's
    // data stays valid until the next call.
    bool next(Record &r)
    {
        // atEnd guarantees m_pos + 4 <= m_size, so the subtractions below cannot wrap.
        if (atEnd())
            return false;
        r.offset = m_pos;
        const unsigned char *h = bytes(m_pos, 4);
        r.type = u16(h);
        size_t len = u16(h + 2);
        // Example: with m_size 100 and m_pos 90, at most 6 data bytes fit. A declared length of 8
        // fails here rather than reading past the stream.
        if (len > m_size - m_pos - 4)
            fail(QStringLiteral("record %1 at offset %2 declares %3 bytes but the stream ends after %4")
                     .arg(hex(r.type))
                     .arg(m_pos)
                     .arg(len)
                     .arg(m_size - m_pos - 4));
        r.frags.clear();
        size_t after = m_pos + 4 + len;
        // Checked before the data is fetched, because continues() may move the window. Fetching
        // the data afterwards keeps the pointer valid when it is returned.
        if (!continues(after)) {
            r.data = bytes(m_pos + 4, len);
            r.size = len;
            m_pos = after;
            return true;
        }
        // Copied at once: the next bytes() call, made by continues(), may reload the window under
        // `first`.
        const unsigned char *first = bytes(m_pos + 4, len);
        m_buf.assign(first, first + len);
        while (continues(after)) {
            // Only the length word of the CONTINUE header is needed, since continues() has already
            // matched its type.
            const size_t clen = u16(bytes(after, 4) + 2);
            if (clen > m_size - after - 4)
                fail(QStringLiteral("CONTINUE record at offset %1 declares %2 bytes but the stream ends after %3")
                         .arg(after)
                         .arg(clen)
                         .arg(m_size - after - 4));
            // The offset of this fragment inside the joined data, as in the record's first
            // fragment length plus all earlier fragments.
            r.frags.push_back(m_buf.size());
            const unsigned char *part = bytes(after + 4, clen);
            m_buf.insert(m_buf.end(), part, part + clen);
            after += 4 + clen;
        }
        r.data = m_buf.data();
        r.size = m_buf.size();
        m_pos = after;
        return true;
    }

private:
    // Records are short and mostly read in sequence, so a window of this size serves many records
    // per read from libgsf.
    static constexpr size_t Window = 256 * 1024;

    // A CONTINUE header that does not fully fit in the stream is not joined. It is left for
    // next(), where atEnd treats the leftover as the end.
    bool continues(size_t at) { return at + 4 <= m_size && u16(bytes(at, 4)) == rCONTINUE; }

    // Bytes [at, at + n) of the stream, read through a window.
    const unsigned char *bytes(size_t at, size_t n)
    {
        // A hit needs the whole range inside the window; a range that only starts inside it forces
        // a fresh read from `at`.
        if (at >= m_winStart && at + n <= m_winStart + m_winLen)
            return m_win.data() + (at - m_winStart);
        // At least `n` bytes and at most what is left of the stream. Callers check at + n <=
        // m_size beforehand. Example: with Window 256 KiB, a stream of 300 KiB and at = 200 KiB,
        // 100 KiB are read.
        const size_t len = std::min(std::max(Window, n), m_size - at);
        if (m_win.size() < len)
            m_win.resize(len);
        // gsf_input_seek returns true on failure and gsf_input_read returns null. With len 0 there
        // is nothing to read.
        if (gsf_input_seek(m_in, gsf_off_t(at), G_SEEK_SET)
            || (len > 0 && !gsf_input_read(m_in, len, m_win.data()))) {
            // Emptying the window keeps a later hit test from treating bytes of the failed read as
            // loaded.
            m_winLen = 0;
            fail(QStringLiteral("its Workbook stream cannot be read at offset %1").arg(at));
        }
        m_winStart = at;
        m_winLen = len;
        return m_win.data();
    }

    GsfInput *m_in;
    size_t m_size;
    size_t m_pos = 0;
    std::vector<unsigned char> m_win;
    size_t m_winStart = 0, m_winLen = 0;
    std::vector<unsigned char> m_buf;
};

// Reads a Unicode string (2-byte count, or 1-byte when `shortCount`) at
// `pos`. Character data that runs into the next CONTINUE fragment restarts
// with a fresh flag byte there.
QString readString(const Record &r, size_t &pos, bool shortCount, bool richAllowed)
{
    // Header: the count (1 or 2 bytes) and the flag byte.
    const size_t hdr = shortCount ? 2 : 3;
    if (pos + hdr > r.size)
        fail(QStringLiteral("a string in record %1 at offset %2 runs past the end of the record").arg(hex(r.type)).arg(r.offset));
    // `cch` counts characters, not bytes. Their width comes from bit 0 of the flags and may change
    // at each fragment.
    const size_t cch = shortCount ? r.b(pos) : r.w(pos);
    unsigned char flags = r.b(pos + (shortCount ? 1 : 2));
    pos += hdr;
    size_t runs = 0, ext = 0;
    // Bit 3 adds a count of formatting runs and bit 2 the length of a phonetic block. Both are
    // read only when `richAllowed` and are skipped after the characters.
    if (richAllowed && (flags & 0x08)) {
        if (pos + 2 > r.size)
            fail(QStringLiteral("a string in record %1 at offset %2 runs past the end of the record").arg(hex(r.type)).arg(r.offset));
        runs = r.w(pos);
        pos += 2;
    }
    if (richAllowed && (flags & 0x04)) {
        if (pos + 4 > r.size)
            fail(QStringLiteral("a string in record %1 at offset %2 runs past the end of the record").arg(hex(r.type)).arg(r.offset));
        ext = r.d(pos);
        pos += 4;
    }
    bool wide = flags & 0x01;
    QString s(qsizetype(cch), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(s.data());
    size_t got = 0;
    // Characters that start right at a fragment start are preceded by a flag byte too.
    auto fragIt = std::lower_bound(r.frags.begin(), r.frags.end(), pos);
    while (got < cch) {
        size_t end = fragIt == r.frags.end() ? r.size : *fragIt;
        if (pos >= r.size)
            fail(QStringLiteral("a string in record %1 at offset %2 runs past the end of the record").arg(hex(r.type)).arg(r.offset));
        // Example: 5 one-byte characters with a fragment starting after the 3rd. Three are taken,
        // then pos reaches the fragment start. The flag byte there (say 0x01) makes the last two
        // characters two bytes each, 4 bytes in all.
        if (pos == end) { // at a fragment start inside the characters: new flag byte
            wide = r.b(pos) & 0x01;
            ++pos;
            ++fragIt;
            end = fragIt == r.frags.end() ? r.size : *fragIt;
            continue;
        }
        // How many whole characters fit before the fragment start or the record end.
        const size_t avail = (end - pos) / (wide ? 2 : 1);
        const size_t take = std::min(avail, cch - got);
        // Happens when a two-byte character would straddle a fragment start, leaving a single byte
        // before it.
        if (take == 0)
            fail(QStringLiteral("a string in record %1 at offset %2 splits a character").arg(hex(r.type)).arg(r.offset));
        const unsigned char *p = r.data + pos;
        if (wide) {
            for (size_t k = 0; k < take; ++k)
                out[got + k] = char16_t(p[2 * k] | p[2 * k + 1] << 8);
            pos += 2 * take;
        } else {
            for (size_t k = 0; k < take; ++k)
                out[got + k] = char16_t(p[k]);
            pos += take;
        }
        got += take;
    }
    // Formatting runs and phonetic data are not shown; skip them.
    const size_t skip = runs * 4 + ext;
    // Compared as a remainder so that no sum can overflow. The min keeps the subtraction from
    // wrapping.
    if (skip > r.size - std::min(pos, r.size))
        fail(QStringLiteral("a string in record %1 at offset %2 runs past the end of the record").arg(hex(r.type)).arg(r.offset));
    pos += skip;
    return s;
}

// ---- workbook globals ----

struct Font {
    // These defaults fill the single font that buildStyles adds when the globals hold no FONT
    // record.
    QString name = QStringLiteral("Arial");
    int height = 200;
    bool bold = false, italic = false, underline = false, strike = false;
    // Palette index of the font colour, resolved by paletteColor in buildStyles.
    int color = 0x7FFF;
};

// One cell format as read from an XF record. The fields after `format` are filled only by
// buildStyles, once fonts, formats and palette are all known.
struct Xf {
    // Index into m_fonts, before the adjustment for the missing index 4.
    int font = 0;
    int format = 0;
    quint32 style = 0; // index into the workbook's style table
    bool date = false;
    bool general = true;
    XlsFormat::NumberFormat numberFormat;
};

struct SheetEntry {
    QString name;
    // Stream offset of the sheet's BOF record, from BOUNDSHEET.
    quint32 offset = 0;
    int bookIndex = -1; // index of the page among the file's sheets
};

// Indices 0 to 7 map to the fixed table, and 8 up to 8 plus the palette size map to the palette in
// order. With the 56-entry palette, index 10 is palette[2] and index 64 is already outside.
QColor paletteColor(int icv, const std::vector<QRgb> &palette)
{
    static const QRgb ega[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
    if (icv >= 0 && icv < 8)
        return QColor::fromRgb(ega[icv]);
    if (icv >= 8 && icv < 8 + int(palette.size()))
        return QColor::fromRgb(palette[size_t(icv - 8)]);
    return QColor(); // system colours and "automatic"
}

class Reader {
public:
    // Holds a reference to `book` and reads through the container's stream. The WorkbookStream
    // must outlive this Reader.
    Reader(const WorkbookStream &stream, Workbook &book) : m_rs(stream.stream(), stream.size()), m_book(book) {}

    void run()
    {
        // Any pages and styles from an earlier load are dropped before the first record is read.
        m_book.clearAll();
        readGlobals();
        m_book.setDate1904(m_date1904);
        buildStyles();
        // Sheets may not share records: otherwise a few bytes could be read
        // again for every sheet that points into them.
        // [start, end) of each sheet read, by start: looked up, not walked,
        // so that many sheets cost no more than their number.
        std::map<size_t, size_t> read;
        // Sheets are read in BOUNDSHEET order. Example: with a sheet already read over [100, 400),
        // a sheet at 100 fails as a duplicate and one at 250 fails as starting inside it. One at
        // 500 is read.
        for (const SheetEntry &e : m_sheets) {
            auto after = read.upper_bound(e.offset);
            if (after != read.begin()) {
                const auto &[start, end] = *std::prev(after);
                if (e.offset == start)
                    fail(QStringLiteral("two sheets start at the same offset %1").arg(e.offset));
                if (e.offset < end)
                    fail(QStringLiteral("sheet \"%1\" starts inside another sheet").arg(e.name));
            }
            Page &page = m_book.addPage(e.name);
            readSheet(e, page);
            const size_t end = m_rs.pos();
            // Looked up again because the map has not changed; the end is now known. A sheet read
            // earlier that starts before this sheet's end, e.g. at 450 when this one ends at 600,
            // means the two overlap.
            after = read.upper_bound(e.offset);
            if (after != read.end() && after->first < end)
                fail(QStringLiteral("sheet \"%1\" runs into another sheet").arg(e.name));
            read.emplace(e.offset, end);
        }
        if (m_book.pageCount() == 0)
            fail(QStringLiteral("it holds no worksheet"));
        // m_activeTab counts every sheet, charts included, while pages hold worksheets only.
        // Example: Sheet1, Chart1, Sheet2 with active tab 2 gives page 1. An active tab that is
        // not a worksheet leaves page 0.
        int active = 0;
        for (int i = 0; i < int(m_sheets.size()); ++i)
            if (m_sheets[size_t(i)].bookIndex == m_activeTab)
                active = i;
        m_book.setActivePageIndex(active);
    }

private:
    // The globals substream must open with a BIFF8 globals BOF and end with EOF. Records of
    // unknown types are passed over.
    void readGlobals()
    {
        Record r;
        if (!m_rs.next(r))
            fail(QStringLiteral("its Workbook stream is empty"));
        checkBof(r, BofGlobals);
        int sheetNo = 0;
        bool eof = false;
        // The loop also stops at the end of the stream, which the check after it turns into an
        // error.
        while (!eof && m_rs.next(r)) {
            switch (r.type) {
            case rEOF:
                eof = true;
                break;
            case rFILEPASS:
                fail(QStringLiteral("it is protected by a password (encrypted)"));
            case rDATEMODE:
                r.need(2);
                // Any non-zero value selects the 1904 date system. It is passed to the workbook
                // and used when formatting dates.
                m_date1904 = r.w(0) != 0;
                break;
            case rWINDOW1:
                r.need(12);
                // The active tab index sits at byte 10 of WINDOW1.
                m_activeTab = r.w(10);
                break;
            case rFONT: {
                r.need(16);
                Font f;
                f.height = r.w(0);
                f.italic = r.w(2) & 0x02;
                f.strike = r.w(2) & 0x08;
                f.color = r.w(4);
                // Weights of 700 and up count as bold.
                f.bold = r.w(6) >= 700;
                f.underline = r.b(10) != 0;
                // The font name starts at byte 14 and uses a one-byte count.
                size_t pos = 14;
                f.name = readString(r, pos, true, false);
                m_fonts.push_back(f);
                break;
            }
            case rFORMAT: {
                r.need(5);
                // Later FORMAT records with the same index replace earlier ones in the hash.
                const int idx = r.w(0);
                size_t pos = 2;
                m_formats.insert(idx, readString(r, pos, false, false));
                break;
            }
            case rXF: {
                r.need(20);
                Xf x;
                x.font = r.w(0);
                x.format = r.w(2);
                m_book.chargeHeld(qint64(sizeof(Xf) + sizeof(std::vector<unsigned char>) + 32));
                // The first 20 bytes are kept raw, so that alignment and fill are decoded in
                // buildStyles only after the whole globals, PALETTE included, have been read.
                m_xfRaw.push_back(std::vector<unsigned char>(r.data, r.data + 20));
                m_xfs.push_back(x);
                break;
            }
            case rPALETTE: {
                r.need(2);
                // The declared count is cut to the entries the record really holds and, in the
                // loop, to the 56 palette slots. Entries beyond those are ignored.
                const size_t n = std::min<size_t>(r.w(0), (r.size - 2) / 4);
                for (size_t i = 0; i < n && i < m_palette.size(); ++i) {
                    const unsigned char *p = r.data + 2 + 4 * i;
                    m_palette[i] = qRgb(p[0], p[1], p[2]);
                }
                break;
            }
            case rBOUNDSHEET: {
                r.need(8);
                SheetEntry e;
                e.offset = r.d(0);
                // Byte 5 is the sheet kind; byte 4, between offset and kind, is not used.
                const unsigned char kind = r.b(5);
                size_t pos = 6;
                e.name = readString(r, pos, true, false);
                // Counted before the kind test, so that bookIndex keeps the position among all
                // sheets, including those not shown.
                e.bookIndex = sheetNo++;
                if (kind == 0) // worksheets; charts and macro sheets are not shown
                    m_sheets.push_back(e);
                break;
            }
            case rSST:
                readSst(r);
                break;
            case rBOF:
                skipSubstream();
                break;
            default:
                break;
            }
        }
        if (!eof)
            fail(QStringLiteral("its workbook globals end without an EOF record"));
    }

    // The earliest BIFF versions are caught by their record type, BIFF5 and older by the version
    // word. `expectedKind` is enforced only for the globals, so a worksheet BOF of another kind is
    // still read.
    void checkBof(const Record &r, quint16 expectedKind)
    {
        if (r.type == 0x0009 || r.type == 0x0209 || r.type == 0x0409)
            fail(QStringLiteral("it is an Excel 2.x to 4.0 file, which is older than Excel 97"));
        if (r.type != rBOF)
            fail(QStringLiteral("the record at offset %1 is %2, not the BOF that must start a substream").arg(r.offset).arg(hex(r.type)));
        r.need(4);
        const quint16 version = r.w(0);
        if (version != Biff8Version) {
            if (version == 0x0500 || version == 0x0400 || version == 0x0300 || version == 0x0200)
                fail(QStringLiteral("it is an Excel 5.0/95 or older file (BIFF version %1)").arg(hex(version)));
            fail(QStringLiteral("its BOF record at offset %1 has the unknown version %2").arg(r.offset).arg(hex(version)));
        }
        if (r.w(2) != expectedKind && expectedKind == BofGlobals)
            fail(QStringLiteral("its first substream is not the workbook globals (kind %1)").arg(hex(r.w(2))));
    }

    // Skips an embedded substream (a chart inside a sheet) up to its EOF.
    void skipSubstream()
    {
        // `depth` counts nested BOFs, so a substream inside the skipped one does not end the skip
        // early. A stream that ends first simply stops the skip.
        Record r;
        int depth = 1;
        while (depth > 0 && m_rs.next(r)) {
            if (r.type == rBOF)
                ++depth;
            else if (r.type == rEOF)
                --depth;
        }
    }

    void readSst(const Record &r)
    {
        r.need(8);
        // The number of unique strings. The loop stops at this count or at the end of the record,
        // whichever comes first.
        const size_t declared = r.d(4);
        // Counts may lie: reserve no more than the bytes can hold.
        m_sst.reserve(std::min(declared, r.size / 3));
        size_t pos = 8;
        // Strings here may carry runs and phonetic data, so `richAllowed` is true.
        while (m_sst.size() < declared && pos < r.size)
            if (!m_sst.add(readString(r, pos, false, true)))
                fail(QStringLiteral("its shared string table is larger than a workbook can be"));
        m_sst.squeeze();
    }

    // Turns every XF into an index into the workbook's style table and a parsed number format.
    // Reader relies on m_xfs being non-empty afterwards, since xf() falls back to entry 0.
    void buildStyles()
    {
        // The defaults keep index 0 valid for a file with no FONT or XF records. The raw bytes
        // added are all zero.
        if (m_fonts.empty())
            m_fonts.push_back(Font());
        if (m_xfs.empty()) {
            m_xfs.push_back(Xf());
            m_xfRaw.push_back(std::vector<unsigned char>(20, 0));
        }
        // Parsed formats by code, local to this pass. Each Xf keeps its own copy of the parsed
        // format.
        QHash<QString, XlsFormat::NumberFormat> formats;
        for (size_t i = 0; i < m_xfs.size(); ++i) {
            Xf &x = m_xfs[i];
            const auto &raw = m_xfRaw[i];
            const int fi = x.font < 4 ? x.font : x.font - 1; // font index 4 does not exist
            const Font &f = m_fonts[fi >= 0 && fi < int(m_fonts.size()) ? size_t(fi) : 0];
            CellStyle s;
            s.fontName = f.name;
            s.fontHeight = f.height;
            s.bold = f.bold;
            s.italic = f.italic;
            s.underline = f.underline;
            s.strikeOut = f.strike;
            s.fontColor = paletteColor(f.color, m_palette);
            // Byte 6 of the XF: horizontal alignment in bits 0 to 2, wrap in bit 3 and vertical
            // alignment in bits 4 to 6. Out-of-range values fall back to General and Bottom.
            const unsigned char align = raw[6];
            const int h = align & 0x07;
            s.hAlign = h <= 6 ? HAlign(h) : HAlign::General;
            s.wrap = align & 0x08;
            const int v = (align >> 4) & 0x07;
            s.vAlign = v <= 3 ? VAlign(v) : VAlign::Bottom;
            // The fill pattern is the top 6 bits of the word at byte 14. The foreground colour is
            // the low 7 bits at byte 18 and is used only when some pattern is set.
            const quint32 fill = u32(raw.data() + 14);
            const int pattern = int(fill >> 26);
            const int fore = u16(raw.data() + 18) & 0x7F;
            if (pattern != 0)
                s.fillColor = paletteColor(fore, m_palette);
            // A FORMAT record with the same index takes precedence over the built-in code.
            QString code = XlsFormat::builtinFormat(x.format);
            if (m_formats.contains(x.format))
                code = m_formats.value(x.format);
            // Spreadsheets keep codes to 255 characters; a longer one would
            // copy its literals into every cell that uses it.
            if (code.isEmpty() || code.size() > 255)
                code = QStringLiteral("General");
            s.numberFormat = code;
            // Many styles share a few codes: each is parsed once.
            auto parsed = formats.constFind(code);
            if (parsed == formats.constEnd())
                parsed = formats.insert(code, XlsFormat::NumberFormat(code));
            x.numberFormat = *parsed;
            // Cells with a General format are not treated as dates even when isDateFormat would
            // match.
            x.general = code.compare(u"General", Qt::CaseInsensitive) == 0;
            x.date = !x.general && XlsFormat::isDateFormat(code);
            x.style = m_book.styleIndex(s); // a default-looking style gets index 0
        }
    }

    // Any XF index out of range, as a damaged cell record may give, uses entry 0.
    const Xf &xf(int i) const { return m_xfs[i >= 0 && i < int(m_xfs.size()) ? size_t(i) : 0]; }

    // Bit 1 set means a 30-bit signed integer in the upper bits. Otherwise the upper 30 bits are
    // the high part of a double whose low 32 bits are zero. Bit 0 divides by 100. Example:
    // 0x0000000A gives 2.0, and 0x0000000B gives 0.02.
    static double rkValue(quint32 rk)
    {
        double v;
        if (rk & 0x02) {
            v = double(qint32(rk) >> 2);
        } else {
            const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
            std::memcpy(&v, &bits, 8);
        }
        return (rk & 0x01) ? v / 100.0 : v;
    }

    // Cells at or beyond Page::XlsCols are dropped silently. The same applies in putText and
    // putBlank.
    void putNumber(Page &p, int row, int col, int xfi, double v)
    {
        if (col >= Page::XlsCols)
            return;
        const Xf &x = xf(xfi);
        // Writes the shown text into the reused m_shown buffer; putNumber then stores both the
        // value and that text.
        x.numberFormat.formatTo(v, m_shown, m_locale, m_date1904);
        p.putNumber(row, col, v, x.style, m_shown);
    }

    // Empty text becomes an Empty cell. It is kept only when it carries a non-default style, so
    // unformatted blank cells take no room.
    void putText(Page &p, int row, int col, int xfi, QAnyStringView text, CellKind kind = CellKind::Text)
    {
        if (col >= Page::XlsCols)
            return;
        const quint32 style = xf(xfi).style;
        // Applies to any kind passed in, so an empty error or boolean text is stored as Empty as
        // well.
        if (text.isEmpty())
            kind = CellKind::Empty;
        if (kind == CellKind::Empty && style == 0)
            return;
        p.putText(row, col, kind, style, text);
    }

    // A cell text longer than a cell holds is cut, and the cell noted.
    QString fitted(QString text, int col, int row)
    {
        // Truncated to WorkbookFile::MaxCellText. Cut cells are noted and reported per page
        // through m_cuts.endPage.
        if (text.size() > WorkbookFile::MaxCellText) {
            text.truncate(WorkbookFile::MaxCellText);
            if (col < Page::XlsCols)
                m_cuts.note(col, row);
        }
        return text;
    }

    void putBlank(Page &p, int row, int col, int xfi)
    {
        // A BLANK with the default style adds nothing.
        if (col >= Page::XlsCols || xf(xfi).style == 0)
            return;
        // A blank record never replaces text already placed in that cell.
        if (const auto existing = p.findCellView(col, row); existing && !existing->text.isEmpty())
            return;
        p.putText(row, col, CellKind::Empty, xf(xfi).style, QStringView());
    }

    // Places the records of one worksheet into `page`, leaving m_rs just after its EOF so that
    // run() can record where the sheet ends.
    void readSheet(const SheetEntry &e, Page &page)
    {
        if (e.offset >= m_rs.size())
            fail(QStringLiteral("sheet \"%1\" starts at offset %2, past the end of the stream (%3 bytes)")
                     .arg(e.name, QString::number(e.offset), QString::number(m_rs.size())));
        // Jumps to the sheet's own offset, since sheets need not follow the globals in order.
        m_rs.seek(e.offset);
        Record r;
        if (!m_rs.next(r))
            fail(QStringLiteral("sheet \"%1\" has no records").arg(e.name));
        checkBof(r, BofWorksheet);
        // The active cell is the one of the active pane; with frozen or split
        // panes every pane has its own selection.
        int activePane = 3; // top left: the only pane of an unsplit window
        // One slot per pane, filled by the first SELECTION for that pane. firstSelection keeps the
        // first one in the sheet, whatever its pane.
        std::optional<QPoint> selection[4], firstSelection;
        // Set by a FORMULA whose result is text and cleared after its STRING or after any
        // unrelated record; -1 means no formula is waiting.
        int pendingRow = -1, pendingCol = -1, pendingXf = 0; // a formula waiting for its STRING
        bool eof = false;
        while (!eof && m_rs.next(r)) {
            switch (r.type) {
            case rEOF:
                eof = true;
                break;
            case rBOF:
                skipSubstream();
                break;
            case rLABELSST: {
                // Row at 0, column at 2, XF at 4 and the string index at 6, as in the other cell
                // records.
                r.need(10);
                const quint32 idx = r.d(6);
                if (idx >= m_sst.size())
                    fail(QStringLiteral("a cell at offset %1 uses shared string %2 but the table holds %3")
                             .arg(r.offset)
                             .arg(idx)
                             .arg(m_sst.size()));
                const QAnyStringView text = m_sst.at(idx);
                // An empty shared string goes through putText, so that it is kept only when
                // styled.
                if (text.isEmpty()) {
                    putText(page, r.w(0), r.w(2), r.w(4), text);
                } else if (r.w(2) < Page::XlsCols) {
                    page.putSharedText(r.w(0), r.w(2), CellKind::Text, xf(r.w(4)).style, idx, text);
                    // A shared string cut while the table was built is noted for every cell that
                    // uses it.
                    if (m_sst.cut(idx))
                        m_cuts.note(r.w(2), r.w(0));
                }
                break;
            }
            case rLABEL:
            case rRSTRING: {
                r.need(9);
                size_t pos = 6;
                putText(page, r.w(0), r.w(2), r.w(4), fitted(readString(r, pos, false, false), r.w(2), r.w(0)));
                break;
            }
            case rNUMBER:
                r.need(14);
                putNumber(page, r.w(0), r.w(2), r.w(4), f64(r.data + 6));
                break;
            case rRK:
                r.need(10);
                putNumber(page, r.w(0), r.w(2), r.w(4), rkValue(r.d(6)));
                break;
            case rMULRK: {
                r.need(6);
                const int row = r.w(0), first = r.w(2);
                // Each entry after the row and first column is six bytes: an XF word and an RK
                // value. Bytes that do not make up a whole entry are ignored.
                const size_t n = (r.size - 6) / 6;
                for (size_t k = 0; k < n; ++k)
                    putNumber(page, row, first + int(k), r.w(4 + 6 * k), rkValue(r.d(6 + 6 * k)));
                break;
            }
            case rBLANK:
                r.need(6);
                putBlank(page, r.w(0), r.w(2), r.w(4));
                break;
            case rMULBLANK: {
                r.need(6);
                const int row = r.w(0), first = r.w(2);
                // Two bytes per entry, an XF index only.
                const size_t n = (r.size - 6) / 2;
                for (size_t k = 0; k < n; ++k)
                    putBlank(page, row, first + int(k), r.w(4 + 2 * k));
                break;
            }
            case rBOOLERR: {
                r.need(8);
                // Byte 7 chooses between an error code and a boolean in byte 6.
                const unsigned v = r.b(6);
                if (r.b(7))
                    putText(page, r.w(0), r.w(2), r.w(4), QString::fromLatin1(errorText(v)), CellKind::Error);
                else
                    putText(page, r.w(0), r.w(2), r.w(4), v ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                            CellKind::Boolean);
                break;
            }
            case rFORMULA: {
                r.need(20);
                const int row = r.w(0), col = r.w(2), xfi = r.w(4);
                // When the word at byte 12 is not 0xFFFF, the 8 bytes at offset 6 are the cached
                // number result.
                if (r.w(12) != 0xFFFF) {
                    putNumber(page, row, col, xfi, f64(r.data + 6));
                    break;
                }
                // Byte 6 tells the kind of non-number result, and byte 8 holds the boolean or the
                // error code.
                switch (r.b(6)) {
                case 0: // text follows in a STRING record
                    pendingRow = row;
                    pendingCol = col;
                    pendingXf = xfi;
                    break;
                case 1:
                    putText(page, row, col, xfi, r.b(8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"),
                            CellKind::Boolean);
                    break;
                case 2:
                    putText(page, row, col, xfi, QString::fromLatin1(errorText(r.b(8))), CellKind::Error);
                    break;
                default:
                    break; // empty text
                }
                break;
            }
            case rSTRING:
                // A STRING without a waiting formula is ignored.
                if (pendingRow >= 0) {
                    size_t pos = 0;
                    putText(page, pendingRow, pendingCol, pendingXf,
                            fitted(readString(r, pos, false, false), pendingCol, pendingRow));
                    pendingRow = -1;
                }
                break;
            case rDEFCOLWIDTH:
                // DEFCOLWIDTH applies only while no STANDARDWIDTH has been seen in this sheet,
                // whichever comes first; STANDARDWIDTH always overrides.
                r.need(2);
                if (!m_standardWidthSeen)
                    page.setDefaultColumnWidth(defColWidthToPixels(r.w(0)));
                break;
            case rSTANDARDWIDTH:
                r.need(2);
                m_standardWidthSeen = true;
                page.setDefaultColumnWidth(widthToPixels(r.w(0)));
                break;
            case rCOLINFO: {
                r.need(10);
                // The last column is clamped to the page, while the first is not: a range that
                // starts beyond the page leaves the loop empty.
                const int first = r.w(0), last = std::min<int>(r.w(2), Page::XlsCols - 1);
                // Bit 0 of the options word makes the columns hidden, which is stored as width 0.
                const int px = (r.w(8) & 0x01) ? 0 : widthToPixels(r.w(4));
                for (int c = first; c <= last; ++c)
                    page.setColumnWidth(c, px);
                break;
            }
            case rDEFAULTROWHEIGHT:
                r.need(4);
                // The default height is taken only when bit 1 of the flags is clear.
                if (!(r.w(0) & 0x02))
                    page.setDefaultRowHeight(twipsToPixels(r.w(2)));
                break;
            case rROW: {
                r.need(16);
                // Bit 5 of the flags hides the row (height 0). Bit 6 marks a custom height, whose
                // low 15 bits are in twips. A row with neither keeps the default height.
                const int flags = r.w(12);
                if (flags & 0x20)
                    page.setRowHeight(r.w(0), 0);
                else if (flags & 0x40)
                    WorkbookFile::readRowHeight(page, r.w(0), twipsToPixels(r.w(6) & 0x7FFF));
                break;
            }
            case rMERGEDCELLS: {
                r.need(2);
                // Counted as in PALETTE: at most the ranges the record actually holds, 8 bytes
                // each.
                const size_t n = std::min<size_t>(r.w(0), (r.size - 2) / 8);
                for (size_t k = 0; k < n; ++k) {
                    const unsigned char *p = r.data + 2 + 8 * k;
                    const int r1 = u16(p), r2 = u16(p + 2), c1 = u16(p + 4), c2 = u16(p + 6);
                    // Ranges with reversed corners or with a column beyond the page are skipped;
                    // rows are not bounded here.
                    if (r1 <= r2 && c1 <= c2 && c2 < Page::XlsCols)
                        page.addMergedRange(QRect(QPoint(c1, r1), QPoint(c2, r2)));
                }
                break;
            }
            case rPANE:
                r.need(9);
                // The low two bits of byte 8 select the active pane, 0 to 3, indexing `selection`.
                activePane = r.b(8) & 0x03;
                break;
            case rSELECTION: {
                r.need(5);
                // Byte 0 names the pane, with the row at byte 1 and the column at byte 3.
                const QPoint at(u16(r.data + 3), u16(r.data + 1));
                if (r.b(0) <= 3 && !selection[r.b(0)])
                    selection[r.b(0)] = at;
                if (!firstSelection)
                    firstSelection = at;
                break;
            }
            default:
                break;
            }
            // Only a STRING right after its FORMULA belongs to it; the formula
            // data records (shared, array, table) may come between.
            if (r.type != rFORMULA && r.type != rSTRING && r.type != rSHRFMLA && r.type != rARRAY && r.type != rTABLE)
                pendingRow = -1;
        }
        // A stream cut short inside the sheet would otherwise lose its tail
        // without a word (and a later save would make the loss permanent).
        if (!eof)
            fail(QStringLiteral("sheet \"%1\" ends without an EOF record; the file is cut short").arg(e.name));
        // Reports the texts cut in this page, if any, under its caption.
        m_cuts.endPage(m_book, page.caption());
        page.squeeze();
        // The active pane's selection first, then the top-left pane's, then any selection; with
        // none the page keeps its own active cell.
        if (selection[activePane])
            page.setActiveCell(*selection[activePane]);
        else if (selection[3])
            page.setActiveCell(*selection[3]);
        else if (firstSelection)
            page.setActiveCell(*firstSelection);
        // Reset because STANDARDWIDTH applies to one sheet only and this flag is a Reader member.
        m_standardWidthSeen = false;
    }

    RecordStream m_rs;
    Workbook &m_book;
    // A default-constructed QLocale, which follows the application's default locale, used for the
    // shown text of numbers.
    QLocale m_locale;
    // Reused for every number, so formatting does not allocate a new string per cell.
    QString m_shown; // a number's text, its room kept from cell to cell
    bool m_date1904 = false;
    bool m_standardWidthSeen = false;
    int m_activeTab = 0;
    std::vector<Font> m_fonts;
    std::vector<Xf> m_xfs;
    std::vector<std::vector<unsigned char>> m_xfRaw;
    QHash<int, QString> m_formats;
    // Built with the workbook, so shared strings are held by it. readSst must fill it before any
    // LABELSST cell is read.
    WorkbookFile::SharedTexts m_sst{m_book};
    WorkbookFile::CutTexts m_cuts;
    std::vector<SheetEntry> m_sheets;
    // Starts as the standard palette; a PALETTE record overwrites its entries in order.
    std::vector<QRgb> m_palette = [] {
        std::vector<QRgb> p;
        for (int i = 0; i < 56; ++i)
            p.push_back(standardPaletteColor(i).rgb());
        return p;
    }();
};

} // namespace

// Reads a workbook held in memory. `data` outlives the stream and the reader, as all three end
// with this call.
void XlsReader::readBytes(const QByteArray &data, Workbook &book)
{
    WorkbookStream::initGsf();
    WorkbookStream stream;
    // An empty array gives no input at all. open() then fails with "the file is empty" before it
    // uses the input.
    stream.open(data.left(8),
                data.isEmpty() ? nullptr
                               : gsf_input_memory_new(reinterpret_cast<const guint8 *>(data.constData()), data.size(), FALSE),
                data.size());
    // Any exception from run() leaves `book` partly filled, since run() clears it first.
    Reader(stream, book).run();
}

// Only the first 8 bytes and the size are read through QFile; libgsf then reads the container from
// the path itself.
void XlsReader::readFile(const QString &path, Workbook &book)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString()));
    // Fewer than 8 bytes is fine: open() checks the head's size before comparing it.
    const QByteArray head = f.read(8);
    const qint64 size = f.size();
    f.close();
    WorkbookStream::initGsf();
    WorkbookStream stream;
    GsfInput *input = nullptr;
    // An empty file gets no input, so open() reports it as empty instead of libgsf failing on it.
    if (size > 0) {
        GError *err = nullptr;
        input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &err);
        if (!input) {
            const QString msg = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown error");
            if (err)
                g_error_free(err);
            throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, msg));
        }
    }
    // From here on, `stream` owns `input` and releases it on every path, including when open()
    // throws.
    stream.open(head, input, size);
    Reader(stream, book).run();
}
