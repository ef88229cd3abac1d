/*
 * Reads parts of a zip package through libzip. Package opens an archive from a file path or from
 * an in-memory buffer, and maps each lower-cased entry name to its stored spelling so lookups
 * ignore case and leading slashes. readAll inflates a whole part under a byte limit. XmlPart
 * instead feeds a part to a QXmlStreamReader in 256 KiB chunks, refilling only when the reader
 * runs short of input. Every error goes through Package::fail, which calls the handler given at
 * construction and throws if that handler returns, so no caller continues past a failure.
 */
#include "sheet/ZipXml.h"

#include "sheet/XlsError.h"

#include <QFile>
#include <stdexcept>
#include <zip.h>

namespace zipxml {

// Input without the two-byte "PK" signature returns early: m_zip stays null and m_open stays
// false, and requireZip later reports it.
Package::Package(const QString &path, const QByteArray *data, Fail fail) : m_fail(std::move(fail))
{
    zip_error_t error;
    zip_error_init(&error);
    if (data) {
        if (!data->startsWith("PK"))
            return;
        // The buffer source is created with freep 0, so libzip neither owns nor frees it; the copy
        // in m_data keeps the bytes alive as long as the archive.
        m_data = *data;
        zip_source_t *src = zip_source_buffer_create(m_data.constData(), zip_uint64_t(m_data.size()), 0, &error);
        if (src) {
            m_zip = zip_open_from_source(src, ZIP_RDONLY, &error);
            // zip_open_from_source takes ownership of the source only on success, so a failed open
            // must free it here.
            if (!m_zip)
                zip_source_free(src);
        }
    } else {
        QFile f(path);
        // Only two bytes are read to check the signature; a missing, unreadable or shorter file
        // just returns without opening anything.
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

void Package::fail(const QString &why) const
{
    m_fail(why);
    // Guards the rule that fail never returns, whatever handler was supplied.
    throw std::logic_error("zip failure handler returned"); // the handler must throw
}

// Example: "/XL/Workbook.xml" loses its slash, is lower-cased to "xl/workbook.xml", and is looked
// up to give the name as stored in the archive, or an empty string if absent.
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
    const zip_int64_t index = zip_name_locate(za, stored.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        pkg.fail(QStringLiteral("the part %1 cannot be found in the zip directory").arg(name));
    zip_stat_t st;
    zip_stat_init(&st);
    // This rejects an oversized part before any inflating, but only when the header's size is
    // valid; callers still count the bytes actually read.
    if (zip_stat_index(za, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(limit))
        pkg.fail(QStringLiteral("the part %1 would inflate to %2 bytes, more than the %3 allowed")
                     .arg(name)
                     .arg(st.size)
                     .arg(limit));
    zip_file_t *f = zip_fopen_index(za, zip_uint64_t(index), 0);
    if (!f)
        pkg.fail(QStringLiteral("the part %1 cannot be opened (%2)").arg(name, QString::fromUtf8(zip_strerror(za))));
    return f;
}

} // namespace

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
        // The limit is checked before appending, so out never exceeds it. Example: with limit
        // 100000, the first 65536-byte read fits, and a second full read would reach 131072, so it
        // fails.
        if (n < 0 || out.size() + n > limit) {
            // The error text is taken before zip_fclose frees the file handle.
            const QString why = n < 0 ? QString::fromUtf8(zip_file_strerror(f)) : QString();
            zip_fclose(f);
            if (n < 0)
                fail(QStringLiteral("the part %1 is damaged (%2)").arg(name, why));
            fail(QStringLiteral("the part %1 is larger than %2 bytes").arg(name).arg(limit));
        }
        if (n == 0)
            break;
        out.append(buf, qsizetype(n));
    }
    zip_fclose(f);
    return out;
}

XmlPart::XmlPart(Package &pkg, const QString &name) : m_pkg(pkg), m_name(name)
{
    const QString stored = pkg.canonical(name);
    if (stored.isEmpty())
        pkg.fail(QStringLiteral("the part %1 is missing").arg(name));
    // The 256 KiB chunk buffer is allocated once and reused by every refill.
    m_file = openPart(pkg, pkg.m_zip, stored, name, pkg.partLimit());
    m_chunk.resize(256 * 1024);
}

XmlPart::~XmlPart()
{
    if (m_file)
        zip_fclose(m_file);
}

void XmlPart::refill()
{
    const zip_int64_t n = zip_fread(m_file, m_chunk.data(), zip_uint64_t(m_chunk.size()));
    if (n < 0)
        m_pkg.fail(QStringLiteral("the part %1 is damaged (%2)").arg(m_name, QString::fromUtf8(zip_file_strerror(m_file))));
    if (n == 0) {
        m_eof = true;
        return;
    }
    // m_read totals the inflated bytes over all refills, so the limit applies to the whole part
    // rather than to one chunk.
    m_read += n;
    if (m_read > m_pkg.partLimit())
        m_pkg.fail(QStringLiteral("the part %1 inflates past %2 bytes").arg(m_name).arg(m_pkg.partLimit()));
    m_xml.addData(QByteArray(m_chunk.constData(), qsizetype(n)));
}

QXmlStreamReader::TokenType XmlPart::next()
{
    for (;;) {
        const auto t = m_xml.readNext();
        if (t == QXmlStreamReader::Invalid) {
            // A premature end while compressed data remains only means the reader needs more
            // input; it becomes a real error once the part is exhausted.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_eof) {
                refill();
                continue;
            }
            m_pkg.fail(QStringLiteral("the part %1 is not well-formed XML (line %2: %3)")
                           .arg(m_name)
                           .arg(m_xml.lineNumber())
                           .arg(m_xml.errorString()));
        }
        if (t == QXmlStreamReader::DTD)
            m_pkg.fail(QStringLiteral("the part %1 declares a DTD, which no spreadsheet part has").arg(m_name));
        return t;
    }
}

bool XmlPart::nextStart()
{
    for (;;) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement)
            return true;
        if (t == QXmlStreamReader::EndDocument)
            return false;
    }
}

// depth is the caller's count of open elements, lowered at each end tag. Example: at depth 1
// inside a row, the next child start returns true with depth unchanged, and the row's end tag
// drops depth to 0 and returns false.
bool XmlPart::nextStartWithin(int &depth)
{
    while (depth > 0) {
        const auto t = next();
        if (t == QXmlStreamReader::EndDocument)
            return false;
        if (t == QXmlStreamReader::EndElement)
            --depth;
        else if (t == QXmlStreamReader::StartElement)
            return true;
    }
    return false;
}

// Call this right after a StartElement; it consumes tokens up to and including the matching end
// tag.
void XmlPart::skipElement()
{
    int depth = 1;
    while (depth > 0) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement)
            ++depth;
        else if (t == QXmlStreamReader::EndElement)
            --depth;
        else if (t == QXmlStreamReader::EndDocument)
            return;
    }
}

// Concatenates the character data of the element and all its descendants, capped at MaxCellText.
QString XmlPart::elementText()
{
    QString out;
    int depth = 1;
    while (depth > 0) {
        const auto t = next();
        if (t == QXmlStreamReader::StartElement)
            ++depth;
        else if (t == QXmlStreamReader::EndElement)
            --depth;
        else if (t == QXmlStreamReader::Characters)
            appendCapped(out, m_xml.text());
        else if (t == QXmlStreamReader::EndDocument)
            break;
    }
    return out;
}

// Returns an empty view if the attribute is absent. The view points into data the reader holds, so
// read it before the next call to next().
QStringView XmlPart::attr(QLatin1StringView name) const
{
    // A const copy shares the reader's list; a mutable one would copy it.
    const QXmlStreamAttributes attrs = m_xml.attributes();
    for (const QXmlStreamAttribute &a : attrs)
        if (a.name() == name)
            return a.value();
    return QStringView();
}

void requireZip(const Package &pkg, const QString &path, const QByteArray *data)
{
    if (pkg.isZip())
        return;
    // A missing file is reported directly. Anything else that is not a zip goes through the
    // package's failure handler.
    if (!data && !QFile::exists(path))
        throw XlsError(QStringLiteral("Cannot open \"%1\"").arg(path));
    pkg.fail(QStringLiteral("it is not a zip archive"));
}

void appendCapped(QString &out, QStringView s)
{
    // Once out reaches MaxCellText, further text is dropped; otherwise only as much of s as fits
    // is added.
    const qsizetype room = MaxCellText - out.size();
    if (room <= 0)
        return;
    out.append(s.left(room));
}

// Example: "$B$12" gives column letters 2 and row 12, stored zero-based as col 1 and row 11. "AA1"
// gives 1*26+1 = 27, so col 26. The caps stop the accumulators overflowing on long input. Row 0,
// missing letters or digits, and trailing characters all return false and leave col and row
// untouched.
bool parseCellRef(QStringView ref, int &col, int &row)
{
    qsizetype i = 0;
    if (i < ref.size() && ref[i] == u'$')
        ++i;
    long c = 0;
    const qsizetype letters = i;
    while (i < ref.size() && ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z'))) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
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
    if (i == digits || i != ref.size() || r < 1)
        return false;
    col = int(c - 1);
    row = int(r - 1);
    return true;
}

} // namespace zipxml
