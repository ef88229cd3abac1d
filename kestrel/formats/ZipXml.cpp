/*
 * Reads zip packages with libzip and streams the XML parts inside them through libxml2's push
 * parser. Package opens the archive and maps lowercased part names to their stored names, and it
 * routes every failure to a caller-given handler that must throw. Each XmlPart inflates its part
 * in 64 KiB blocks. Its PartParser turns each block into a queue of events held in Pools, and
 * next(), tag(), attr() and text() hand that queue out as a pull API. Separate helpers parse
 * numbers, ISO dates and cell references, and detect _xHHHH_ escapes.
 */
#include "formats/ZipXml.h"

#include "formats/XlsError.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>
#include <locale.h>
#include <string>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <new>
#include <type_traits>
#include <stdexcept>
#include <zip.h>

namespace zipxml {

// A non-zip input leaves m_zip null and m_open false without throwing; requireZip reports that
// case. Only a leading "PK" lets libzip try the input at all.
Package::Package(const QString &path, const QByteArray *data, Fail fail) : m_fail(std::move(fail))
{
    zip_error_t error;
    zip_error_init(&error);
    if (data) {
        if (!data->startsWith("PK"))
            return;
        // The bytes are copied into m_data, and the buffer source points at that member (freep 0),
        // so they must live as long as m_zip.
        m_data = *data;
        zip_source_t *src = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &error);
        if (src) {
            // If opening fails, the source still belongs to the caller and is freed here.
            m_zip = zip_open_from_source(src, ZIP_RDONLY, &error);
            if (!m_zip)
                zip_source_free(src);
        }
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.read(2) != "PK")
            return;
        f.close();
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    zip_error_fini(&error);
    if (!m_zip)
        return;
    m_open = true;
    // Each stored name is kept under its lowercase form; two names that differ only in case
    // collapse into one key, the later entry winning.
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char *name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            m_names.insert(QString::fromUtf8(name).toLower(), QString::fromUtf8(name));
}

Package::~Package()
{
    if (m_zip)
        zip_discard(m_zip);
}

// The handler is required to throw; if it returns, a logic_error is thrown so no caller continues
// after a failure.
void Package::fail(const QString &why) const
{
    m_fail(why);
    throw std::logic_error("zip failure handler returned"); // the handler must throw
}

// Leading slashes are stripped and case ignored, so "/XL/workbook.xml" finds "xl/workbook.xml"; an
// unknown name gives an empty string.
QString Package::canonical(const QString &name) const
{
    QString n = name;
    while (n.startsWith(u'/'))
        n.remove(0, 1);
    return m_names.value(n.toLower());
}

bool Package::has(const QString &name) const { return !canonical(name).isEmpty(); }

namespace {

// Opens a part for reading after checking the size its header declares.
zip_file_t *openPart(Package &pkg, zip_t *za, const QString &stored, const QString &name, qint64 limit)
{
    // Reached only with a name from canonical(), so a negative index means the directory and the
    // name map disagree.
    const zip_int64_t index = zip_name_locate(za, stored.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        pkg.fail(QStringLiteral("the part %1 cannot be found in the zip directory").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    // The size from the zip header is checked before any inflating, but it can be wrong, so
    // readers still count the bytes they actually get.
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(limit))
        pkg.fail(QStringLiteral("the part %1 would inflate to %2 bytes, more than the %3 allowed")
                     .arg(name, QString::number(st.size), QString::number(limit)));
    zip_file_t *f = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!f)
        pkg.fail(QStringLiteral("the part %1 cannot be opened (%2)").arg(name, QString::fromUtf8(zip_strerror(za))));
    return f;
}

} // namespace

// Reads the part whole in 64 KiB blocks, failing as soon as the bytes read pass `limit`.
QByteArray Package::readAll(const QString &name, qint64 limit)
{
    const QString stored = canonical(name);
    if (stored.isEmpty())
        fail(QStringLiteral("the part %1 is missing").arg(name));
    zip_file_t *f = openPart(*this, m_zip, stored, name, limit);
    QByteArray out;
    char buf[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buf, sizeof buf);
        // The part is closed before fail() because fail() throws; the error text is taken first,
        // while the file handle is still valid.
        if (n < 0 || out.size() + n > limit) {
            const QString why = n < 0 ? QString::fromUtf8(zip_file_strerror(f)) : QString();
            zip_fclose(f);
            if (n < 0)
                fail(QStringLiteral("the part %1 is damaged (%2)").arg(name, why));
            fail(QStringLiteral("the part %1 is larger than %2 bytes").arg(name, QString::number(limit)));
        }
        if (n == 0)
            break;
        out.append(buf, qsizetype(n));
    }
    zip_fclose(f);
    return out;
}

// A growable array for the event queues: emptied and refilled for every
// block of a part, so it keeps its room and never fills what it hands out.
template <class T>
class Pool {
    // Growth copies items with memcpy, which is why T must be trivially copyable.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T *data() const { return m_data.get(); }
    T *data() { return m_data.get(); }
    const T &operator[](size_t i) const { return m_data[i]; }
    T &back() { return m_data[m_size - 1]; }
    void clear() { m_size = 0; }
    void truncate(size_t n) { m_size = std::min(m_size, n); }
    // Room for n more items at the end, counted as used.
    T *extend(size_t n)
    {
        // Pointers from extend(), add() or data() are valid only until a later call has to grow
        // the storage.
        if (n > m_cap - m_size)
            grow(m_size + n);
        T *at = m_data.get() + m_size;
        m_size += n;
        return at;
    }
    T &add() { return *extend(1); }

private:
    void grow(size_t need)
    {
        // Capacity at least doubles, plus 256: the first extend(1) allocates 256 items, the next
        // growth 768. new T[] leaves the items uninitialized.
        const size_t cap = std::max(need, m_cap * 2 + 256);
        std::unique_ptr<T[]> fresh(new T[cap]);
        if (m_size)
            std::memcpy(static_cast<void *>(fresh.get()), m_data.get(), m_size * sizeof(T));
        m_data = std::move(fresh);
        m_cap = cap;
    }
    std::unique_ptr<T[]> m_data;
    size_t m_size = 0;
    size_t m_cap = 0;
};

// Receives libxml2's SAX events for one part and queues them for XmlPart.
// Names come interned in the parser's dictionary, so they are kept as
// pointers and turned into UTF-16 once per distinct name; values and texts
// go into one UTF-16 arena that is emptied before each block.
class PartParser {
public:
    // Offsets in first refer to attrs or arena of the current block only; clear() makes them
    // meaningless.
    struct Event {
        Token type = Token::EndDocument;
        const xmlChar *local = nullptr;
        const xmlChar *uri = nullptr;
        quint32 first = 0; // start element: first attribute; text: arena offset
        quint32 count = 0; // start element: attributes; text: characters
    };
    struct Attr {
        const xmlChar *local = nullptr;
        quint32 offset = 0;
        quint32 length = 0;
    };

    PartParser()
    {
        // xmlInitParser runs once per process, through the static's one-time initialization.
        static const bool ready = [] {
            xmlInitParser();
            return true;
        }();
        Q_UNUSED(ready);
        // Zeroing leaves every callback not set below null; XML_SAX2_MAGIC makes libxml2 call the
        // namespace-aware startElementNs and endElementNs.
        std::memset(&m_sax, 0, sizeof m_sax);
        m_sax.initialized = XML_SAX2_MAGIC;
        m_sax.startElementNs = &PartParser::onStart;
        m_sax.endElementNs = &PartParser::onEnd;
        m_sax.characters = &PartParser::onText;
        m_sax.ignorableWhitespace = &PartParser::onText;
        m_sax.cdataBlock = &PartParser::onText;
        m_sax.internalSubset = &PartParser::onDtd;
        m_sax.externalSubset = &PartParser::onDtd;
        m_sax.serror = &PartParser::onError;
    }
    ~PartParser()
    {
        if (m_ctxt)
            xmlFreeParserCtxt(m_ctxt);
    }

    // Parses the next block of the part (`last`: the part ends with it).
    void feed(const char *data, int size, bool last)
    {
        if (!m_ctxt) {
            // The first bytes tell the parser the document's encoding.
            const int head = std::min(size, 4);
            // The first call passes at most 4 bytes to create the context, enough for encoding
            // detection; the rest of the block is parsed by xmlParseChunk just after.
            m_ctxt = xmlCreatePushParserCtxt(&m_sax, this, data, head, nullptr);
            if (!m_ctxt)
                throw std::bad_alloc();
            // NOENT only makes "&amp;" in an attribute arrive as "&", not
            // "&#38;": with the DTD refused no other entity can exist.
            xmlCtxtUseOptions(m_ctxt, XML_PARSE_NONET | XML_PARSE_NOENT);
            data += head;
            size -= head;
        }
        // The context's wellFormed flag sets failed. Parsing ends with the last block, on the
        // first fault, or when a DTD stopped the parser.
        xmlParseChunk(m_ctxt, data, size, last ? 1 : 0);
        if (!m_ctxt->wellFormed)
            failed = true;
        finished = last || failed || dtd;
    }

    // Runs before every new block: events, attributes and arena text from the previous block are
    // dropped, so views from text() and attr() last only until the next refill.
    void clear()
    {
        events.clear();
        attrs.clear();
        arena.clear();
        pos = 0;
        current = -1;
    }

    QStringView nameOf(const xmlChar *name) const
    {
        if (!name)
            return QStringView();
        // A part has few distinct names, each interned once: most lookups
        // are answered by the pointer alone.
        NameCache &hit = m_nameCache[(quintptr(name) >> 3) % std::size(m_nameCache)];
        // A direct-mapped cache with 16 slots, keyed by the pointer's bits above the low three; a
        // miss falls back to the hash and replaces that slot.
        if (hit.name == name)
            return hit.view;
        auto it = m_names.constFind(name);
        if (it == m_names.constEnd())
            it = m_names.insert(name, QString::fromUtf8(reinterpret_cast<const char *>(name)));
        hit = {name, *it}; // the hash's strings never move their characters
        return hit.view;
    }

    void keepTextOnlyIn(std::initializer_list<const char *> names)
    {
        m_textNames.assign(names.begin(), names.end());
    }
    // Valid only between next() handing out an event and the next refill; -1 means no current
    // event.
    const Event *currentEvent() const { return current >= 0 ? &events[size_t(current)] : nullptr; }

    Pool<Event> events;
    Pool<Attr> attrs;
    Pool<char16_t> arena;
    size_t pos = 0;
    qsizetype current = -1;
    bool finished = false;
    bool failed = false;
    bool dtd = false;
    QString error;
    int errorLine = 0;

private:
    static PartParser &self(void *ctx) { return *static_cast<PartParser *>(ctx); }

    // Appends UTF-8 from the parser (always valid) as UTF-16; returns the
    // number of characters.
    quint32 append(const xmlChar *s, size_t n)
    {
        // n UTF-8 bytes never decode to more than n UTF-16 units, so extend(n) reserves enough and
        // the unused tail is truncated. For "é" (2 bytes), 2 units are reserved and 1 is kept.
        const size_t at = arena.size();
        char16_t *out = arena.extend(n);
        size_t i = 0;
        // ASCII bytes are copied unit for unit; the stateless decoder only sees what follows the
        // first non-ASCII byte.
        while (i < n && s[i] < 0x80) {
            out[i] = s[i];
            ++i;
        }
        if (i < n) {
            const QChar *end = m_utf8.appendToBuffer(reinterpret_cast<QChar *>(out + i),
                                                     QByteArrayView(reinterpret_cast<const char *>(s) + i,
                                                                    qsizetype(n - i)));
            arena.truncate(size_t(reinterpret_cast<const char16_t *>(end) - arena.data()));
        }
        return quint32(arena.size() - at);
    }

    static void onStart(void *ctx, const xmlChar *local, const xmlChar *, const xmlChar *uri, int, const xmlChar **,
                        int count, int, const xmlChar **attributes)
    {
        PartParser &p = self(ctx);
        // Inside a kept element the depth counts nested levels, so text stays wanted until that
        // element closes. Otherwise the local name alone, without its namespace, decides whether a
        // kept element starts here.
        if (p.m_textDepth > 0) {
            ++p.m_textDepth;
        } else if (!p.m_textNames.empty()) {
            for (const char *n : p.m_textNames)
                if (std::strcmp(reinterpret_cast<const char *>(local), n) == 0)
                    p.m_textDepth = 1;
        }
        Event e;
        e.type = Token::StartElement;
        e.local = local;
        e.uri = uri;
        e.first = quint32(p.attrs.size());
        e.count = quint32(std::max(count, 0));
        for (int i = 0; i < count; ++i) {
            const xmlChar *const *a = attributes + 5 * i; // local, prefix, URI, value, end
            Attr at;
            at.local = a[0];
            at.offset = quint32(p.arena.size());
            // Each attribute's value is copied into the arena, its length being the end pointer
            // minus the value pointer.
            at.length = p.append(a[3], size_t(a[4] - a[3]));
            p.attrs.add() = at;
        }
        p.events.add() = e;
    }

    static void onEnd(void *ctx, const xmlChar *local, const xmlChar *, const xmlChar *uri)
    {
        PartParser &p = self(ctx);
        if (p.m_textDepth > 0)
            --p.m_textDepth;
        Event e;
        e.type = Token::EndElement;
        e.local = local;
        e.uri = uri;
        p.events.add() = e;
    }

    static void onText(void *ctx, const xmlChar *text, int len)
    {
        PartParser &p = self(ctx);
        if (!p.textWanted())
            return;
        // libxml2 may split one run of text over several callbacks. Consecutive pieces are merged
        // into one Characters event, and they lie end to end in the arena because no element event
        // comes between them.
        if (p.events.empty() || p.events.back().type != Token::Characters) {
            Event e;
            e.type = Token::Characters;
            e.first = quint32(p.arena.size());
            p.events.add() = e;
        }
        p.events.back().count += p.append(text, size_t(std::max(len, 0)));
    }

    // Any internal or external subset stops parsing; refill() then reports the DTD.
    static void onDtd(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        PartParser &p = self(ctx);
        p.dtd = true;
        xmlStopParser(p.m_ctxt);
    }

    static void onError(void *ctx, xmlErrorPtr err)
    {
        PartParser &p = self(ctx);
        // Only the first fatal error is kept, for the message next() raises.
        if (!err || err->level < XML_ERR_FATAL || !p.error.isEmpty())
            return;
        p.error = QString::fromUtf8(err->message).trimmed();
        p.errorLine = err->line;
    }

    // Whether text at this point is queued (always, without a filter).
    bool textWanted() const { return m_textNames.empty() || m_textDepth > 0; }

    xmlSAXHandler m_sax;
    xmlParserCtxtPtr m_ctxt = nullptr;
    QStringDecoder m_utf8{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
    mutable QHash<const xmlChar *, QString> m_names;
    struct NameCache {
        const xmlChar *name = nullptr;
        QStringView view;
    };
    mutable NameCache m_nameCache[16];
    std::vector<const char *> m_textNames; // keepTextOnlyIn; empty: all text
    // Counts open elements from the kept element down; 0 means not inside one.
    int m_textDepth = 0;                   // levels open inside such an element
};

// Opening checks the part's declared size against the package's part limit; the 64 KiB buffer is
// reused for every block.
XmlPart::XmlPart(Package &pkg, const QString &name) : m_pkg(pkg), m_name(name), m_parser(new PartParser)
{
    const QString stored = pkg.canonical(name);
    if (stored.isEmpty())
        pkg.fail(QStringLiteral("the part %1 is missing").arg(name));
    m_file = openPart(pkg, pkg.m_zip, stored, name, pkg.partLimit());
    m_chunk.resize(64 * 1024);
}

XmlPart::~XmlPart()
{
    if (m_file)
        zip_fclose(m_file);
}

void XmlPart::keepTextOnlyIn(std::initializer_list<const char *> localNames)
{
    m_parser->keepTextOnlyIn(localNames);
}

void XmlPart::refill()
{
    PartParser &p = *m_parser;
    p.clear();
    // A negative count is a damaged part; 0 means the part is exhausted and becomes the parser's
    // last block.
    const zip_int64_t n = zip_fread(m_file, m_chunk.data(), zip_uint64_t(m_chunk.size()));
    if (n < 0)
        m_pkg.fail(QStringLiteral("the part %1 is damaged (%2)").arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
    // Inflated bytes are counted across all blocks, so a header that understates the size is still
    // caught at the limit.
    m_read += n;
    if (m_read > m_pkg.partLimit())
        m_pkg.fail(QStringLiteral("the part %1 inflates past %2 bytes").arg(m_name, QString::number(m_pkg.partLimit())));
    p.feed(m_chunk.constData(), int(n), n == 0);
    if (p.dtd)
        m_pkg.fail(QStringLiteral("the part %1 declares a DTD, which no spreadsheet part has").arg(m_name));
}

// A block can yield no events, so the loop refills until an event is queued, a fault is raised, or
// the part has ended.
Token XmlPart::next()
{
    PartParser &p = *m_parser;
    for (;;) {
        if (p.pos < p.events.size()) {
            p.current = qsizetype(p.pos++);
            return p.events[size_t(p.current)].type;
        }
        p.current = -1;
        // Tokens before a fault are handed out first, as far as they go.
        if (p.failed)
            m_pkg.fail(QStringLiteral("the part %1 is not well-formed XML (line %2: %3)")
                           .arg(m_name, QString::number(p.errorLine),
                                p.error.isEmpty() ? QStringLiteral("malformed") : p.error));
        if (p.finished)
            return Token::EndDocument;
        refill();
    }
}

bool XmlPart::nextStart()
{
    for (;;) {
        const Token t = next();
        if (t == Token::StartElement)
            return true;
        if (t == Token::EndDocument)
            return false;
    }
}

// `depth` is the caller's count of open elements, starting at 1 for the parent. A child start
// returns true with depth unchanged, so the caller must consume that child (e.g. skipElement or
// elementText); otherwise its end tag is counted here.
bool XmlPart::nextStartWithin(int &depth)
{
    while (depth > 0) {
        const Token t = next();
        if (t == Token::EndDocument)
            return false;
        if (t == Token::EndElement)
            --depth;
        else if (t == Token::StartElement)
            return true;
    }
    return false;
}

// Expects the current event to be a start tag and consumes up to its matching end tag, or to the
// end of the part.
void XmlPart::skipElement()
{
    int depth = 1;
    while (depth > 0) {
        const Token t = next();
        if (t == Token::StartElement)
            ++depth;
        else if (t == Token::EndElement)
            --depth;
        else if (t == Token::EndDocument)
            return;
    }
}

QString XmlPart::elementText()
{
    QString out;
    elementText(out);
    return out;
}

// Collects the text of all descendants into `out`, up to `limit` characters, and reads on to the
// element's end even after the limit is hit; returns false when anything was cut.
bool XmlPart::elementText(QString &out, qsizetype limit)
{
    out.resize(0);
    bool whole = true;
    int depth = 1;
    while (depth > 0) {
        const Token t = next();
        if (t == Token::StartElement)
            ++depth;
        else if (t == Token::EndElement)
            --depth;
        else if (t == Token::Characters)
            whole = appendCapped(out, text(), limit) && whole;
        else if (t == Token::EndDocument)
            break;
    }
    return whole;
}

QStringView XmlPart::tag() const
{
    const PartParser::Event *e = m_parser->currentEvent();
    return e ? m_parser->nameOf(e->local) : QStringView();
}

QStringView XmlPart::namespaceUri() const
{
    const PartParser::Event *e = m_parser->currentEvent();
    return e ? m_parser->nameOf(e->uri) : QStringView();
}

QStringView XmlPart::text() const
{
    const PartParser::Event *e = m_parser->currentEvent();
    if (!e || e->type != Token::Characters)
        return QStringView();
    return QStringView(m_parser->arena.data() + e->first, e->count);
}

// Matches the local name only, ignoring namespaces. The first character is checked before strncmp
// and the terminator after it, so "r" never matches "rs"; an empty name never matches.
QStringView XmlPart::attr(QLatin1StringView name) const
{
    const PartParser::Event *e = m_parser->currentEvent();
    if (!e || e->type != Token::StartElement)
        return QStringView();
    const size_t n = size_t(name.size());
    for (quint32 i = e->first; i < e->first + e->count; ++i) {
        const PartParser::Attr &a = m_parser->attrs[i];
        const char *local = reinterpret_cast<const char *>(a.local);
        if (n && local[0] == name.data()[0] && std::strncmp(local, name.data(), n) == 0 && local[n] == 0)
            return QStringView(m_parser->arena.data() + a.offset, a.length);
    }
    return QStringView();
}

void requireZip(const Package &pkg, const QString &path, const QByteArray *data)
{
    if (pkg.isZip())
        return;
    // A missing file gets a plain "Cannot open" error; an existing file or buffer that is not a
    // zip goes through the package's failure handler.
    if (!data && !QFile::exists(path))
        throw XlsError(QStringLiteral("Cannot open \"%1\"").arg(path));
    pkg.fail(QStringLiteral("it is not a zip archive"));
}

namespace {
// A per-thread running total of characters appended by appendCapped, read by
// cappedCharactersCopied; nothing here resets it.
thread_local qint64 copiedByAppendCapped = 0;
} // namespace

bool appendCapped(QString &out, QStringView s, qsizetype limit)
{
    // Appends whatever fits: with limit 5, out holding 3 characters and s holding 4, only s's
    // first 2 are appended and false is returned.
    const qsizetype room = limit - out.size();
    if (s.size() <= room) {
        out.append(s);
        copiedByAppendCapped += s.size();
        return true;
    }
    if (room > 0) {
        out.append(s.left(room));
        copiedByAppendCapped += room;
    }
    return false;
}

qint64 cappedCharactersCopied() { return copiedByAppendCapped; }

bool ooxmlEscapeAt(QStringView s, qsizetype i, char16_t &code)
{
    // Needs all seven characters "_xHHHH_" with a lowercase 'x'; the hex digits may be either
    // case, e.g. "_x000d_" gives 0x000D.
    if (i + 6 >= s.size() || s[i] != u'_' || s[i + 1] != u'x' || s[i + 6] != u'_')
        return false;
    char16_t v = 0;
    for (qsizetype k = i + 2; k < i + 6; ++k) {
        const char16_t c = s[k].unicode();
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        v = char16_t(v << 4 | d);
    }
    code = v;
    return true;
}

// Takes only a plain decimal form after trimming ASCII spaces: an optional sign, digits with an
// optional point, and an optional exponent. ".5" and "5." pass, "e5" and "1e" fail. The sign is
// left out of the converted text and applied at the end, so "-1.5e3" gives -1500.
bool parseNumber(QStringView v, double &out)
{
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    qsizetype start = 0, end = v.size();
    while (start < end && space(v[start].unicode()))
        ++start;
    while (end > start && space(v[end - 1].unicode()))
        --end;
    // The lexical form, checked before any conversion: from_chars alone
    // would take "nan", "inf" and, after a '+' taken off, "+-2".
    qsizetype i = start;
    const bool negative = i < end && v[i] == u'-';
    if (i < end && (v[i] == u'+' || v[i] == u'-'))
        ++i;
    const qsizetype mantissa = i;
    qsizetype intDigits = 0, fracDigits = 0;
    while (i < end && digit(v[i].unicode()))
        ++i, ++intDigits;
    const qsizetype intEnd = i;
    if (i < end && v[i] == u'.') {
        ++i;
        while (i < end && digit(v[i].unicode()))
            ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0)
        return false;
    qsizetype exponent = 0;
    if (i < end && (v[i] == u'e' || v[i] == u'E')) {
        ++i;
        const bool negativeExponent = i < end && v[i] == u'-';
        if (i < end && (v[i] == u'+' || v[i] == u'-'))
            ++i;
        // Exponent digits are folded with a cap of 1000000, so a very long exponent cannot
        // overflow while its magnitude is estimated.
        qsizetype expDigits = 0;
        for (; i < end && digit(v[i].unicode()); ++i, ++expDigits)
            exponent = std::min<qsizetype>(exponent * 10 + (v[i].unicode() - u'0'), 1000000);
        if (expDigits == 0)
            return false;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != end)
        return false;

    // Every character is ASCII now.
    const qsizetype n = end - mantissa;
    // Short numbers are converted in a stack buffer; longer ones use a string of the same length.
    char small[64];
    std::string large;
    char *buf = small;
    if (n >= qsizetype(sizeof small)) {
        large.resize(size_t(n));
        buf = large.data();
    }
    for (qsizetype k = 0; k < n; ++k)
        buf[k] = char(v[mantissa + k].unicode());
    buf[n] = 0;
    double value = 0;
    const auto r = std::from_chars(buf, buf + n, value);
    if (r.ptr != buf + n)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double reads as 0; too large has no value
        // without the infinities.
        qsizetype magnitude = exponent;
        // The magnitude estimate is the exponent plus the significant integer digits, or minus the
        // zeros leading the fraction. "1e400" gives 401 and is refused; "1e-400" gives -399 and
        // goes to strtod_l.
        qsizetype lead = 0;
        while (lead < intDigits && v[mantissa + lead] == u'0')
            ++lead;
        if (lead < intDigits) {
            magnitude += intDigits - lead;
        } else {
            qsizetype zeros = 0;
            while (zeros < fracDigits && v[intEnd + 1 + zeros] == u'0')
                ++zeros;
            magnitude -= zeros;
        }
        if (magnitude > 0)
            return false;
        // from_chars refuses subnormal results too; strtod in the C locale
        // gives them, and 0 below them.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
        // strtod_l in the C locale reads '.' as the decimal point whatever the process locale is;
        // if that locale cannot be made, the value becomes 0.
        value = cLocale ? strtod_l(buf, nullptr, cLocale) : 0.0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = negative ? -value : value;
    return true;
}

// Returns the day serial of an ISO date or date-time, or NaN for anything invalid. A trailing "Z"
// or "±hh:mm" is dropped without applying the offset, and any text after the first ten characters
// must start with 'T'.
double isoDateSerial(QStringView iso, bool date1904)
{
    const double none = std::nan("");
    const QDate d = QDate::fromString(iso.left(10).toString(), Qt::ISODate);
    if (!d.isValid())
        return none;
    QTime t(0, 0);
    if (iso.size() > 10) {
        if (iso[10] != u'T')
            return none;
        QStringView clock = iso.mid(11);
        if (clock.endsWith(u'Z'))
            clock.chop(1);
        else if (clock.size() > 6 && (clock[clock.size() - 6] == u'+' || clock[clock.size() - 6] == u'-'))
            clock.chop(6);
        t = QTime::fromString(clock.toString(), Qt::ISODateWithMs);
        if (!t.isValid())
            return none;
    }
    // As written, in no time zone: a local one would lose the hours its
    // clocks skip.
    const QDateTime base(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // From the 1899-12-30 base, 1900-03-01 is 61 days and stays 61, while 1900-02-28 is 60 and
    // becomes 59, matching the 1900 serials. In the 1904 system, 1904-01-02 is 1.
    double days = double(base.msecsTo(QDateTime(d, t, Qt::UTC))) / 86400000.0;
    if (!date1904 && days < 61)
        days -= 1; // serials count the 1900 system's phantom 29 February
    return days;
}

bool parseCellRef(QStringView ref, int &col, int &row)
{
    qsizetype i = 0;
    if (i < ref.size() && ref[i] == u'$')
        ++i;
    long c = 0;
    const qsizetype letters = i;
    while (i < ref.size() && ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z'))) {
        // Letters fold base 26 with either case: "A" is 1 and "AA" is 27, stored as columns 0 and
        // 26.
        c = c * 26 + ((ref[i].unicode() & ~0x20) - 'A' + 1); // ASCII letters only here
        if (c > 1 << 20)
            return false;
        ++i;
    }
    if (i == letters)
        return false;
    if (i < ref.size() && ref[i] == u'$')
        ++i;
    long r = 0;
    const qsizetype digits = i;
    while (i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9') {
        r = r * 10 + (ref[i].unicode() - '0');
        if (r > 1 << 24)
            return false;
        ++i;
    }
    // A row is required, must be at least 1 and must end the text; "$B$3" gives column 1, row 2.
    if (i == digits || i != ref.size() || r < 1)
        return false;
    col = int(c - 1);
    row = int(r - 1);
    return true;
}

} // namespace zipxml
