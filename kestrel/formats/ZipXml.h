#pragma once
// Zip packages (.xlsx, .ods) read part by part, each XML part as a pull
// stream: no part is ever held as a tree, and no part may inflate past a
// fixed bound, whatever its header claims.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>
#include "formats/WorkbookFile.h"
#include <functional>
#include <initializer_list>
#include <memory>

struct zip;
struct zip_file;

namespace zipxml {

// A part may inflate to at most this many bytes (a zip bomb stops here).
constexpr qint64 MaxPartBytes = qint64(1) << 30;
// Longer cell texts are cut here.
constexpr int MaxCellText = WorkbookFile::MaxCellText;

// Reports a damaged file; must throw.
using Fail = std::function<void(const QString &why)>;

class Package {
public:
    // Opens the zip held in `data` or, when `data` is null, the file `path`;
    // isZip() tells whether the bytes are a zip archive.
    Package(const QString &path, const QByteArray *data, Fail fail);
    ~Package();
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;

    bool isZip() const { return m_open; }
    // Part names are compared case-insensitively, as packages require.
    bool has(const QString &name) const;
    // The whole part, for small parts (relationships, manifests); fails past `limit` bytes.
    QByteArray readAll(const QString &name, qint64 limit = 16 << 20);
    [[noreturn]] void fail(const QString &why) const;
    qint64 partLimit() const { return m_partLimit; }
    void setPartLimit(qint64 bytes) { m_partLimit = bytes; }

private:
    friend class XmlPart;
    QString canonical(const QString &name) const;

    QByteArray m_data; // the bytes the archive reads from, kept alive here
    zip *m_zip = nullptr;
    Fail m_fail;
    bool m_open = false;
    qint64 m_partLimit = MaxPartBytes;
    QHash<QString, QString> m_names; // lower-case name -> stored name
};

enum class Token { StartElement, EndElement, Characters, EndDocument };

class PartParser;

// One XML part read as a stream of tokens. The part is parsed by libxml2's
// SAX parser a block at a time and its events queued, so a reader pulls
// tokens while no more than a block of the part is held. Documents with a
// DTD are refused (no spreadsheet part has one), so no entity can expand.
// Names, attribute values and texts stay valid until the next token.
class XmlPart {
public:
    XmlPart(Package &pkg, const QString &name);
    ~XmlPart();
    XmlPart(const XmlPart &) = delete;
    XmlPart &operator=(const XmlPart &) = delete;

    // The next token; EndDocument at the end. Fails on malformed XML.
    Token next();
    // Text is kept only inside elements of these local names (and their
    // children); any other text is dropped as it is parsed, so that a reader
    // reading no other text does not pay for the indentation between
    // elements. Set before the first token; by default all text is kept.
    void keepTextOnlyIn(std::initializer_list<const char *> localNames);
    // Advances to the next start element; false at the end of the document.
    bool nextStart();
    // Advances to the next start element inside an element that is being
    // read; `depth` counts the levels open from it (1 at the element itself,
    // the caller adds one for each child it walks into). False once that
    // element has ended, or at the end of the document.
    bool nextStartWithin(int &depth);
    // Skips the rest of the current element.
    void skipElement();
    // The text of the current element and all its children, cut at
    // MaxCellText characters; ends on the element's end.
    QString elementText();
    // The same into `out`, whose room is kept from call to call, cut at
    // `limit` characters; false when the text was cut.
    bool elementText(QString &out, qsizetype limit = MaxCellText);
    // Local name and namespace of the current start or end element.
    QStringView tag() const;
    QStringView namespaceUri() const;
    // The characters of the current Characters token (a run of text may come
    // as several tokens).
    QStringView text() const;
    // An attribute of the current start element by its local name.
    QStringView attr(QLatin1StringView name) const;
    const QString &name() const { return m_name; }

private:
    friend class PartParser;
    void refill();

    Package &m_pkg;
    QString m_name;
    zip_file *m_file = nullptr;
    std::unique_ptr<PartParser> m_parser;
    QByteArray m_chunk;
    qint64 m_read = 0;
    bool m_eof = false;
};

// For a reader whose file must be a zip: throws XlsError "Cannot open" when
// the file `path` (no `data`) does not exist, and otherwise has `pkg` fail
// with "it is not a zip archive" unless it is one.
void requireZip(const Package &pkg, const QString &path, const QByteArray *data);

// Appends `s` to `out` without letting `out` grow past `limit`; false when
// some of `s` was left out.
bool appendCapped(QString &out, QStringView s, qsizetype limit = MaxCellText);
// The characters appendCapped has copied in this thread so far: a reader's
// work on cell texts, which tests count instead of timing it.
qint64 cappedCharactersCopied();

// Longest a cell text may be before its _xHHHH_ escapes are undone: every
// character of a full cell may be written as one.
constexpr qsizetype MaxEscapedCellText = qsizetype(MaxCellText) * 7;

// Whether s[i] starts "_xHHHH_" (four hex digits), the escape .xlsx files
// use for characters XML cannot carry; the character goes to `code`.
bool ooxmlEscapeAt(QStringView s, qsizetype i, char16_t &code);

// A number in XML Schema's decimal or double form: white space around it,
// an optional sign, digits with an optional point, an optional exponent;
// nothing else (no NaN, no infinities, no hexadecimal). A value beyond a
// double's range is refused; one too close to 0 for a double reads as 0.
bool parseNumber(QStringView text, double &out);

// The serial day number of an ISO date ("2024-01-15") or date and time
// ("2024-01-15T12:30:00.5", a zone suffix ignored) in the 1900 or 1904 date
// system; NaN when it is neither.
double isoDateSerial(QStringView iso, bool date1904);

// A1-style cell reference: column and row, both 0-based; false when malformed.
bool parseCellRef(QStringView ref, int &col, int &row);

} // namespace zipxml
