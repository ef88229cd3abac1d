/*
 * Reads an Excel .xlsx package, given as a file path or as bytes in memory, into a Workbook and
 * replaces whatever the book held. `read` opens the package and hands it to a Reader.
 * `Reader::run` finds the workbook part through the package's root relationships, then reads the
 * workbook, theme, styles and shared strings, and then each worksheet in file order. The order
 * matters. `buildStyles` needs the theme colours and the palette that the earlier reads fill in,
 * and `putCell` needs the built styles (`m_xfs`, `m_xfOf`) and the shared string table before any
 * sheet is read. Every structural problem ends in `fail`, which throws XlsError, and sizes kept
 * while reading are charged to the book through `chargeHeld`.
 */
#include "formats/XlsxReader.h"

#include "workbook/Workbook.h"
#include "formats/XlsBiff.h"
#include "formats/XlsError.h"
#include "formats/XlsFormat.h"
#include "formats/WorkbookFile.h"
#include "formats/ZipXml.h"

#include <QTimeZone>
#include <QHash>
#include <QSet>
#include <QLocale>
#include <cmath>
#include <optional>
#include <vector>

using zipxml::Package;
using zipxml::XmlPart;

namespace {

// Relationship types are full URIs, and they are matched on this suffix with endsWith, so the
// prefix in front of it does not matter.
const QString kRelOfficeDocument = QStringLiteral("/officeDocument");

// Every unreadable-file error goes through here, so callers see one kind of exception. `read` also
// passes it to the Package as that class's error callback.
[[noreturn]] void fail(const QString &why) { throw XlsError::unreadableXlsx(why); }

// Only "1", "true" and "on" count as set, so a missing attribute (an empty view) reads as false.
bool isTrue(QStringView v) { return v == u"1" || v == u"true" || v == u"on"; }

// A size attribute, as a whole number of `unit`s of it, within [0, max]
// (a damaged file may hold anything there).
int scaled(QStringView v, double unit, double max)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // The `!(d > 0)` form also rejects NaN, since every comparison with NaN is false, so NaN,
    // zero, negatives and text that is not a number all give 0.
    if (!ok || !(d > 0))
        return 0;
    // Example with unit 20 and max 409: "11" gives 220, "0.03" gives lround(0.6) = 1, and "500" is
    // capped to 409 and gives 8180.
    return int(std::lround(std::min(d, max) * unit));
}

// Plain decimal digits, as files nearly always write counts and indexes,
// read without the general parse.
bool plainDigits(QStringView v, qulonglong &out)
{
    // At most 18 digits keeps n below 10^18, well inside qulonglong, so the loop needs no overflow
    // check. Anything longer, or with a sign, a space or a dot, is left to the caller's general
    // parse.
    if (v.isEmpty() || v.size() > 18)
        return false;
    qulonglong n = 0;
    for (const QChar c : v) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    out = n;
    return true;
}

// Up to nine digits stays below 10^9 and fits in an int, so the fast path can cast. Signs, longer
// numbers and other text go through toInt, which fails on overflow and then returns `fallback`, so
// "abc" gives the fallback and "-1" gives -1.
int toInt(QStringView v, int fallback = 0)
{
    qulonglong plain;
    if (v.size() <= 9 && plainDigits(v, plain))
        return int(plain);
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : fallback;
}

// A row number as files write it: decimal digits only, read without
// overflow (past `cap` it reads as `cap`); nullopt for anything else.
std::optional<qint64> rowNumber(QStringView v, qint64 cap)
{
    if (v.isEmpty())
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : v) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        n = std::min(cap, n * 10 + (c.unicode() - u'0'));
    }
    return n;
}

// Excel writes characters XML cannot carry as _xHHHH_.
QString unescapeOoxml(QString s)
{
    // Without "_x" nothing can be escaped, so the string is returned as it came, with no copy.
    if (!s.contains(u"_x"))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t code;
        if (zipxml::ooxmlEscapeAt(s, i, code)) {
            out.append(QChar(code));
            // Together with the loop's own ++i, this steps past all seven characters of the
            // _xHHHH_ form that begins at i.
            i += 6;
            continue;
        }
        out.append(s[i]);
    }
    return out;
}

// Folder of a part ("xl/" for "xl/workbook.xml").
QString folderOf(const QString &part)
{
    // A part with no slash has the empty folder. So for the package root (part "") the rels name
    // built in readRels becomes "_rels/.rels", and "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target resolved against the folder of its source part.
QString resolve(const QString &folder, const QString &target)
{
    // A leading '/' makes the target relative to the package root. Example: folder "xl/" and
    // target "../docProps/a.xml" give the segments xl, .., docProps, a.xml, which fold to
    // "docProps/a.xml". A ".." already at the root is dropped, so no result climbs above the
    // package root.
    QString path = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QStringList out;
    for (const QString &seg : path.split(u'/')) {
        if (seg.isEmpty() || seg == u".")
            continue;
        if (seg == u"..") {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << seg;
    }
    return out.join(u'/');
}

// One relationship: its type URI and its target, already resolved to a part name inside the
// package.
struct Rel {
    QString type;
    QString target;
};

// The relationships of `part`, by id.
QHash<QString, Rel> readRels(Package &pkg, const QString &part)
{
    QHash<QString, Rel> rels;
    const QString relsName = folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
    // With no .rels part the map is empty; every lookup by id then misses, and for sheets that is
    // an error in readWorkbook.
    if (!pkg.has(relsName))
        return rels;
    XmlPart x(pkg, relsName);
    while (x.nextStart()) {
        if (x.tag() != u"Relationship")
            continue;
        // External targets name things outside the package, so they have no part to read.
        if (x.attr(QLatin1StringView("TargetMode")) == u"External")
            continue;
        // QHash::insert replaces, so when an id is repeated the last entry wins.
        rels.insert(x.attr(QLatin1StringView("Id")).toString(),
                    Rel{x.attr(QLatin1StringView("Type")).toString(),
                        resolve(folderOf(part), x.attr(QLatin1StringView("Target")).toString())});
    }
    return rels;
}

// A colour as the file names it; resolved once the palette and theme are known.
struct ColorRef {
    // Only the field that `kind` calls for is read later: `rgb` for Rgb, and `index` for Indexed
    // and Theme. `tint` applies to every kind and is used in `color`.
    enum Kind { None, Auto, Rgb, Indexed, Theme } kind = None;
    QRgb rgb = 0;
    int index = 0;
    double tint = 0;
};

// The attributes are tried in a fixed order: auto, then rgb, then indexed, then theme. An rgb
// value that does not parse as hex leaves the kind None and does not fall back to indexed or
// theme.
ColorRef readColor(const XmlPart &x)
{
    ColorRef c;
    const QStringView rgb = x.attr(QLatin1StringView("rgb"));
    if (isTrue(x.attr(QLatin1StringView("auto")))) {
        c.kind = ColorRef::Auto;
    } else if (!rgb.isEmpty()) {
        bool ok = false;
        const uint v = rgb.toUInt(&ok, 16);
        if (ok) {
            c.kind = ColorRef::Rgb;
            // The mask keeps the low 24 bits, so the leading byte of an eight-digit value is
            // dropped: "FF123456" becomes 0x123456.
            c.rgb = v & 0xFFFFFF;
        }
    } else if (!x.attr(QLatin1StringView("indexed")).isEmpty()) {
        c.kind = ColorRef::Indexed;
        // An unparsable index reads as 64, which `color` resolves to no colour unless the file's
        // own palette is that long.
        c.index = toInt(x.attr(QLatin1StringView("indexed")), 64);
    } else if (!x.attr(QLatin1StringView("theme")).isEmpty()) {
        c.kind = ColorRef::Theme;
        // An unparsable theme index reads as -1, which `color` rejects.
        c.index = toInt(x.attr(QLatin1StringView("theme")), -1);
    }
    if (c.kind != ColorRef::None)
        c.tint = x.attr(QLatin1StringView("tint")).toDouble();
    return c;
}

struct FontDef {
    // These defaults stand in for any child element a <font> lacks. `height` is in twentieths of a
    // point, as the `sz` handling shows, so 220 is 11 points.
    QString name = QStringLiteral("Calibri");
    int height = 220;
    bool bold = false, italic = false, underline = false, strike = false;
    ColorRef color;
};

// One <xf> from cellXfs, holding indexes into the number format, font and fill tables. Equality
// covers every field, so `buildStyles` can merge identical definitions.
struct XfDef {
    int numFmt = 0, font = 0, fill = 0;
    HAlign h = HAlign::General;
    VAlign v = VAlign::Bottom;
    bool wrap = false;
    bool operator==(const XfDef &o) const
    {
        return numFmt == o.numFmt && font == o.font && fill == o.fill && h == o.h && v == o.v && wrap == o.wrap;
    }
};
// Hashes exactly the fields that operator== compares, as QHash<XfDef, …> needs.
size_t qHash(const XfDef &d, size_t seed = 0)
{
    return qHashMulti(seed, d.numFmt, d.font, d.fill, int(d.h), int(d.v), d.wrap);
}

// A style built from one distinct XfDef: the book's style index for it and its number format,
// parsed once.
struct Xf {
    quint32 style = 0;
    XlsFormat::NumberFormat numberFormat;
};

// Empty or unknown values give General. "distributed" is folded into Justify, and centerContinuous
// becomes CenterAcross.
HAlign hAlignOf(QStringView v)
{
    if (v == u"left")
        return HAlign::Left;
    if (v == u"center")
        return HAlign::Center;
    if (v == u"right")
        return HAlign::Right;
    if (v == u"fill")
        return HAlign::Fill;
    if (v == u"justify" || v == u"distributed")
        return HAlign::Justify;
    if (v == u"centerContinuous")
        return HAlign::CenterAcross;
    return HAlign::General;
}

VAlign vAlignOf(QStringView v)
{
    if (v == u"top")
        return VAlign::Top;
    if (v == u"center")
        return VAlign::Center;
    if (v == u"justify" || v == u"distributed")
        return VAlign::Justify;
    return VAlign::Bottom;
}

// A bool child element such as <b/> or <b val="0"/>.
bool flagOn(const XmlPart &x)
{
    // <b/> without val is on; val="0" or "false" turns it off.
    const QStringView v = x.attr(QLatin1StringView("val"));
    return v.isEmpty() || isTrue(v);
}

struct SheetRef {
    QString name;
    QString part;
    // The sheet's position among every <sheet> entry in the workbook, skipped chart and macro
    // sheets included, which is what the workbook's activeTab counts.
    int bookIndex = 0;
};

class Reader {
public:
    Reader(Package &pkg, Workbook &book) : m_pkg(pkg), m_book(book) {}

    void run()
    {
        // The book is emptied first, so a failed read never mixes with what it held before.
        m_book.clearAll();
        QString workbookPart = QStringLiteral("xl/workbook.xml");
        const auto rootRels = readRels(m_pkg, QString());
        // When several relationships are officeDocument ones, the last one wins. Without any, the
        // usual path xl/workbook.xml is tried.
        for (const Rel &r : rootRels)
            if (r.type.endsWith(kRelOfficeDocument))
                workbookPart = r.target;
        if (!m_pkg.has(workbookPart))
            fail(QStringLiteral("the workbook part %1 is missing").arg(workbookPart));
        const auto rels = readRels(m_pkg, workbookPart);
        QString sstPart, stylesPart, themePart;
        for (const Rel &r : rels) {
            if (r.type.endsWith(u"/sharedStrings"))
                sstPart = r.target;
            else if (r.type.endsWith(u"/styles"))
                stylesPart = r.target;
            else if (r.type.endsWith(u"/theme"))
                themePart = r.target;
        }
        // This also sets `m_date1904` and `m_activeTab`, which the lines below and `putCell` rely
        // on.
        readWorkbook(workbookPart, rels);
        m_book.setDate1904(m_date1904);
        if (!themePart.isEmpty() && m_pkg.has(themePart))
            readTheme(themePart);
        if (!stylesPart.isEmpty() && m_pkg.has(stylesPart))
            readStyles(stylesPart);
        // Runs even without a styles part, so that style 0 always exists for `xf()`.
        buildStyles();
        // A workbook with no shared strings relationship is fine, but one naming a part that is
        // absent is not.
        if (!sstPart.isEmpty()) {
            if (!m_pkg.has(sstPart))
                fail(QStringLiteral("the shared strings part %1 is missing").arg(sstPart));
            readSharedStrings(sstPart);
        }
        int active = 0;
        for (const SheetRef &s : m_sheets) {
            if (!m_pkg.has(s.part))
                fail(QStringLiteral("the part %1 of sheet \"%2\" is missing").arg(s.part, s.name));
            // Skipped sheets make page indexes differ from workbook indexes, so the active page is
            // the count of pages added so far. If the active tab names a skipped sheet, page 0
            // stays active.
            if (s.bookIndex == m_activeTab)
                active = m_book.pageCount();
            Page &page = m_book.addPage(s.name);
            readSheet(s, page);
            page.squeeze();
        }
        // Also reached when every sheet was a chart or macro sheet.
        if (m_book.pageCount() == 0)
            fail(QStringLiteral("it holds no worksheet"));
        m_book.setActivePageIndex(active);
    }

private:
    void readWorkbook(const QString &part, const QHash<QString, Rel> &rels)
    {
        XmlPart x(m_pkg, part);
        int index = 0;
        QHash<QString, QString> partOwner; // sheet part -> the sheet naming it
        while (x.nextStart()) {
            const QStringView n = x.tag();
            if (n == u"workbookPr") {
                m_date1904 = isTrue(x.attr(QLatin1StringView("date1904")));
            } else if (n == u"workbookView") {
                // Only the first workbookView counts, since `m_activeTab` is -1 until one has been
                // read.
                if (m_activeTab < 0)
                    m_activeTab = toInt(x.attr(QLatin1StringView("activeTab")), 0);
            } else if (n == u"sheet") {
                const QString id = x.attr(QLatin1StringView("id")).toString(); // r:id
                const auto it = rels.constFind(id);
                // The index is taken before the checks below, so skipped sheets still use up a
                // position, just as activeTab counts them.
                const int bookIndex = index++;
                if (it == rels.constEnd())
                    fail(QStringLiteral("sheet \"%1\" has no part").arg(x.attr(QLatin1StringView("name"))));
                if (!it->type.endsWith(u"/worksheet"))
                    continue; // chart and macro sheets are not shown
                // A part read again for every sheet naming it would let a
                // small file cost any amount of time.
                const QString name = x.attr(QLatin1StringView("name")).toString();
                if (const auto other = partOwner.constFind(it->target); other != partOwner.constEnd())
                    fail(QStringLiteral("sheets \"%1\" and \"%2\" both point at the part %3")
                             .arg(*other, name, it->target));
                partOwner.insert(it->target, name);
                m_sheets.push_back(SheetRef{x.attr(QLatin1StringView("name")).toString(), it->target, bookIndex});
            }
        }
        // Without any workbookView the first sheet is the active one.
        if (m_activeTab < 0)
            m_activeTab = 0;
    }

    void readTheme(const QString &part)
    {
        // A single pass. A slot element (dk1…folHlink) sets `slot`, and the colour element that
        // follows it fills that slot. Anything before <clrScheme> is ignored.
        XmlPart x(m_pkg, part);
        // dk1 lt1 dk2 lt2 accent1..6 hlink folHlink, in file order.
        static const char *const order[] = {"dk1", "lt1", "dk2", "lt2", "accent1", "accent2",
                                            "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};
        int slot = -1;
        bool inScheme = false;
        while (x.nextStart()) {
            const QStringView n = x.tag();
            if (n == u"clrScheme") {
                inScheme = true;
                continue;
            }
            if (!inScheme)
                continue;
            for (int i = 0; i < 12; ++i)
                if (n == QLatin1StringView(order[i]))
                    slot = i;
            if (slot < 0)
                continue;
            QStringView v;
            // Only srgbClr (val) and sysClr (lastClr) carry colours here. Any other colour form
            // leaves the slot's default in `m_theme`.
            if (n == u"srgbClr")
                v = x.attr(QLatin1StringView("val"));
            else if (n == u"sysClr")
                v = x.attr(QLatin1StringView("lastClr"));
            if (!v.isEmpty()) {
                bool ok = false;
                const uint rgb = v.toUInt(&ok, 16);
                if (ok)
                    m_theme[size_t(slot)] = rgb & 0xFFFFFF;
                // Stops after folHlink, the last slot, so elements later in the part are not read.
                if (slot == 11)
                    break;
            }
        }
    }

    void readStyles(const QString &part)
    {
        // Tracks element depth. Depth 1 is the root, and each depth-2 element opens a section that
        // ends at its own end tag. The `font`, `fill` and `xf` pointers are set again at each new
        // element, so child elements apply to the entry read last.
        XmlPart x(m_pkg, part);
        enum { None, NumFmts, Fonts, Fills, CellXfs, Colors } section = None;
        FontDef *font = nullptr;
        ColorRef *fill = nullptr;
        QString patternType;
        XfDef *xf = nullptr;
        int depth = 0;
        int sectionDepth = -1;
        for (;;) {
            const auto t = x.next();
            if (t == zipxml::Token::EndDocument)
                break;
            if (t == zipxml::Token::EndElement) {
                if (depth == sectionDepth)
                    section = None;
                --depth;
                continue;
            }
            if (t != zipxml::Token::StartElement)
                continue;
            ++depth;
            const QStringView n = x.tag();
            if (depth == 2) {
                // Any other depth-2 element, such as cellStyleXfs, leaves the section None. Its
                // own <xf> entries therefore never join `m_xfDefs`, and cell style indexes keep
                // counting cellXfs alone.
                section = None;
                sectionDepth = 2;
                if (n == u"numFmts") {
                    section = NumFmts;
                } else if (n == u"fonts") {
                    section = Fonts;
                } else if (n == u"fills") {
                    section = Fills;
                } else if (n == u"cellXfs") {
                    section = CellXfs;
                } else if (n == u"colors") {
                    section = Colors;
                }
                continue;
            }
            if (section == NumFmts && n == u"numFmt") {
                const int id = toInt(x.attr(QLatin1StringView("numFmtId")), -1);
                if (id >= 0) {
                    const QStringView code = x.attr(QLatin1StringView("formatCode"));
                    // Charges the book an estimate of what is kept: 64 plus two bytes per UTF-16
                    // code unit. A repeated id replaces the earlier code.
                    m_book.chargeHeld(qint64(64 + code.size() * 2));
                    m_numFmts.insert(id, code.toString());
                }
                continue;
            }
            switch (section) {
            case Fonts:
                if (n == u"font") {
                    m_book.chargeHeld(qint64(sizeof(FontDef)));
                    m_fonts.emplace_back();
                    font = &m_fonts.back();
                } else if (font) {
                    if (n == u"b")
                        font->bold = flagOn(x);
                    else if (n == u"i")
                        font->italic = flagOn(x);
                    else if (n == u"strike")
                        font->strike = flagOn(x);
                    else if (n == u"u")
                        font->underline = x.attr(QLatin1StringView("val")) != u"none";
                    else if (n == u"sz")
                        font->height = std::max(20, scaled(x.attr(QLatin1StringView("val")), 20, 409));
                    else if (n == u"name") {
                        font->name = x.attr(QLatin1StringView("val")).toString();
                        m_book.chargeHeld(qint64(font->name.size() * 2));
                    }
                    else if (n == u"color")
                        font->color = readColor(x);
                }
                break;
            case Fills:
                if (n == u"fill") {
                    m_book.chargeHeld(qint64(sizeof(ColorRef)));
                    m_fills.emplace_back();
                    fill = &m_fills.back();
                    patternType.clear();
                } else if (fill && n == u"patternFill") {
                    patternType = x.attr(QLatin1StringView("patternType")).toString();
                } else if (fill && n == u"fgColor" && !patternType.isEmpty() && patternType != u"none") {
                    *fill = readColor(x);
                }
                break;
            case CellXfs:
                if (n == u"xf") {
                    m_book.chargeHeld(qint64(sizeof(XfDef) + sizeof(quint32)));
                    m_xfDefs.emplace_back();
                    xf = &m_xfDefs.back();
                    // Missing ids read as 0, the first entry of each table.
                    xf->numFmt = toInt(x.attr(QLatin1StringView("numFmtId")));
                    xf->font = toInt(x.attr(QLatin1StringView("fontId")));
                    xf->fill = toInt(x.attr(QLatin1StringView("fillId")));
                } else if (xf && n == u"alignment") {
                    xf->h = hAlignOf(x.attr(QLatin1StringView("horizontal")));
                    xf->v = vAlignOf(x.attr(QLatin1StringView("vertical")));
                    xf->wrap = isTrue(x.attr(QLatin1StringView("wrapText")));
                }
                break;
            case Colors:
                if (n == u"rgbColor") {
                    bool ok = false;
                    const uint v = x.attr(QLatin1StringView("rgb")).toUInt(&ok, 16);
                    m_book.chargeHeld(qint64(sizeof(QRgb)));
                    // An unparsable entry still takes its place as black, so later entries keep
                    // their palette index.
                    m_indexed.push_back(ok ? QRgb(v & 0xFFFFFF) : 0);
                }
                break;
            case NumFmts:
            case None:
                break;
            }
        }
    }

    // An invalid QColor means "no colour set". `font` is set only for font colours, so the default
    // text colour can stay unset.
    QColor color(const ColorRef &c, bool font) const
    {
        QColor out;
        switch (c.kind) {
        case ColorRef::None:
        case ColorRef::Auto:
            return QColor();
        case ColorRef::Rgb:
            out = QColor::fromRgb(c.rgb);
            break;
        case ColorRef::Indexed:
            // The file's own palette wins. Without it, 0–7 and 8–63 both map onto the standard
            // palette: index 10 gives standardPaletteColor(2).
            if (c.index >= 0 && c.index < int(m_indexed.size()))
                out = QColor::fromRgb(m_indexed[size_t(c.index)]);
            else if (c.index >= 0 && c.index < 8)
                out = standardPaletteColor(c.index); // the first eight repeat the palette's start
            else if (c.index >= 8 && c.index < 64)
                out = standardPaletteColor(c.index - 8);
            else
                return QColor(); // system colours
            break;
        case ColorRef::Theme: {
            // Index 0/1 and 2/3 name the light and dark pair the other way round.
            static const int slotOf[12] = {1, 0, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11};
            if (c.index < 0 || c.index >= 12)
                return QColor();
            // The theme's dark text colour is what a font shows by default.
            if (font && c.index == 1 && c.tint == 0)
                return QColor();
            out = QColor::fromRgb(m_theme[size_t(slotOf[c.index])]);
            break;
        }
        }
        // A negative tint darkens to l·(1+tint), and a positive one lightens to l·(1−tint)+tint.
        // With l = 0.5, tint 0.4 gives 0.7 and tint −0.25 gives 0.375.
        if (c.tint != 0 && out.isValid()) {
            float h, s, l, a;
            out.getHslF(&h, &s, &l, &a);
            l = c.tint < 0 ? float(l * (1 + c.tint)) : float(l * (1 - c.tint) + c.tint);
            out = QColor::fromHslF(h, s, std::clamp(l, 0.0f, 1.0f)).toRgb();
        }
        return out;
    }

    void buildStyles()
    {
        // One default definition guarantees that `m_xfs[0]` exists, which the fallback in `xf()`
        // relies on.
        if (m_xfDefs.empty())
            m_xfDefs.emplace_back();
        // Files may repeat one definition many times: each distinct one is
        // built once, and the others point to it.
        QHash<XfDef, quint32> built;
        QHash<QString, XlsFormat::NumberFormat> formats;
        m_xfOf.reserve(m_xfDefs.size());
        for (const XfDef &d : m_xfDefs) {
            // Example: a file whose 1000 cellXfs are all identical yields one entry in `m_xfs` and
            // 1000 entries in `m_xfOf`, all of them 0.
            if (const auto it = built.constFind(d); it != built.constEnd()) {
                m_xfOf.push_back(*it);
                continue;
            }
            built.insert(d, quint32(m_xfs.size()));
            m_xfOf.push_back(quint32(m_xfs.size()));
            CellStyle s;
            FontDef f;
            // A font index outside the table keeps FontDef's defaults, and an out-of-range fill
            // leaves the fill unset.
            if (d.font >= 0 && d.font < int(m_fonts.size()))
                f = m_fonts[size_t(d.font)];
            s.fontName = f.name;
            s.fontHeight = f.height;
            s.bold = f.bold;
            s.italic = f.italic;
            s.underline = f.underline;
            s.strikeOut = f.strike;
            s.fontColor = color(f.color, true);
            if (d.fill >= 0 && d.fill < int(m_fills.size()))
                s.fillColor = color(m_fills[size_t(d.fill)], false);
            s.hAlign = d.h;
            s.vAlign = d.v;
            s.wrap = d.wrap;
            // A custom format with the same id takes the place of the built-in one. An empty code
            // or one over 255 characters falls back to General.
            QString code = m_numFmts.contains(d.numFmt) ? m_numFmts.value(d.numFmt) : XlsFormat::builtinFormat(d.numFmt);
            if (code.isEmpty() || code.size() > 255)
                code = QStringLiteral("General");
            s.numberFormat = code;
            Xf x;
            // Each distinct code is parsed once, however many styles share it.
            auto parsed = formats.constFind(code);
            if (parsed == formats.constEnd())
                parsed = formats.insert(code, XlsFormat::NumberFormat(code));
            x.numberFormat = *parsed;
            x.style = m_book.styleIndex(s);
            m_book.chargeHeld(qint64(sizeof(Xf) + sizeof(CellStyle)));
            m_xfs.push_back(x);
        }
        // The definitions are freed because only `m_xfs` and `m_xfOf` are used from here on.
        m_xfDefs = {};
    }

    void readSharedStrings(const QString &part)
    {
        XmlPart x(m_pkg, part);
        x.keepTextOnlyIn({"t"}); // the strings' text and their runs'
        while (x.nextStart()) {
            if (x.tag() == u"si") {
                bool whole;
                const QString text = richText(x, whole);
                // `add` reports false when the table would grow past 4 GB.
                if (!m_sst.add(text))
                    fail(QStringLiteral("its shared strings take more than 4 GB"));
                if (!whole)
                    m_sstCut.insert(m_sst.size() - 1);
            }
        }
        m_sst.squeeze();
    }

    // A cell text read with its escapes, which are undone here; cut to what
    // a cell holds. False when it was cut (`whole` says whether the raw text
    // came whole).
    static bool finishText(QString &text, bool whole)
    {
        // Escapes are undone before measuring, since each seven-character _xHHHH_ shrinks to one
        // character. A raw text that was capped may still fit once unescaped, and then `whole`
        // decides the result.
        text = unescapeOoxml(std::move(text));
        if (text.size() > zipxml::MaxCellText) {
            text.truncate(zipxml::MaxCellText);
            return false;
        }
        return whole;
    }

    // The text of <si> or <is>: plain <t>, or the <t> of each run; phonetic
    // hints (<rPh>) are not shown. `whole` is false when it was cut.
    QString richText(XmlPart &x, bool &whole)
    {
        // The caller has already read the opening <si> or <is>, so depth starts at 1 and the loop
        // stops at its matching end tag, or at the end of the document in a truncated part.
        whole = true;
        QString out;
        int depth = 1;
        int inT = 0;
        int skipDepth = 0;
        while (depth > 0) {
            const auto t = x.next();
            if (t == zipxml::Token::StartElement) {
                ++depth;
                const QStringView n = x.tag();
                // Text inside <rPh> is skipped even in its own <t>. Example:
                // <r><t>ab</t></r><rPh><t>x</t></rPh><r><t>c</t></r> gives "abc".
                if (!skipDepth && (n == u"rPh" || n == u"phoneticPr"))
                    skipDepth = depth;
                else if (!skipDepth && n == u"t")
                    inT = depth;
            } else if (t == zipxml::Token::EndElement) {
                if (depth == skipDepth)
                    skipDepth = 0;
                if (depth == inT)
                    inT = 0;
                --depth;
            } else if (t == zipxml::Token::Characters && inT && !skipDepth) {
                whole = zipxml::appendCapped(out, x.text(), zipxml::MaxEscapedCellText) && whole;
            } else if (t == zipxml::Token::EndDocument) {
                break;
            }
        }
        whole = finishText(out, whole);
        return out;
    }

    // A style index that is negative or beyond cellXfs falls back to style 0.
    const Xf &xf(int i) const { return m_xfs[m_xfOf[i >= 0 && i < int(m_xfOf.size()) ? size_t(i) : 0]]; }

    void checkPlace(const SheetRef &s, int col, qint64 row)
    {
        // `row` and `col` are 0-based, and the message shows them 1-based.
        if (col >= Page::MaxCols || row >= Page::MaxRows)
            fail(QStringLiteral("sheet \"%1\" has a value in column %2, row %3, outside the %4 rows and %5 columns a page holds")
                     .arg(s.name, QString::number(col + 1), QString::number(row + 1), QString::number(Page::MaxRows),
                          QString::number(Page::MaxCols)));
    }

    void readSheet(const SheetRef &s, Page &page)
    {
        XmlPart x(m_pkg, s.part);
        x.keepTextOnlyIn({"v", "t"}); // values and inline strings
        // `row` is -1 until the first <row>. A cell without a reference takes the column after the
        // previous cell and the current row.
        int row = -1, col = -1;
        bool paneActiveSeen = false;
        QString activePane;
        // A cell being read.
        int cStyle = 0;
        QString cType, value, inlineText;
        bool haveValue = false, haveInline = false;
        bool valueWhole = true, inlineWhole = true; // not cut to what a cell holds
        qint64 rowNo = 0; // 1-based, as the file counts
        WorkbookFile::CutTexts cuts;
        while (x.nextStart()) {
            const QStringView n = x.tag();
            if (n == u"row") {
                // Read with overflow checks: a number that is no row must not
                // put the row's cells somewhere else.
                const QStringView rv = x.attr(QLatin1StringView("r"));
                if (rv.isEmpty()) {
                    // A row without r follows on from the row before it.
                    ++rowNo;
                } else {
                    const std::optional<qint64> r = rowNumber(rv, qint64(1) << 40);
                    if (!r || *r == 0)
                        fail(QStringLiteral("sheet \"%1\" has a row numbered \"%2\", which is no row number")
                                 .arg(s.name, rv.left(40)));
                    rowNo = *r;
                }
                // Rows past the page are clamped to MaxRows, which marks them as off the page
                // while keeping the value an int.
                row = int(std::min<qint64>(rowNo - 1, Page::MaxRows));
                col = -1;
                // Heights of rows past the page are ignored. Their cells fail only once something
                // is stored (checkPlace).
                if (row < Page::MaxRows) {
                    if (isTrue(x.attr(QLatin1StringView("hidden"))))
                        page.setRowHeight(row, 0);
                    else if (isTrue(x.attr(QLatin1StringView("customHeight"))))
                        WorkbookFile::readRowHeight(page, row,
                                                    biff::twipsToPixels(scaled(x.attr(QLatin1StringView("ht")), 20, 409)));
                }
            } else if (n == u"c") {
                const QStringView ref = x.attr(QLatin1StringView("r"));
                int c = col + 1, r = std::max(row, 0);
                // Reached when the row is past the page. `r` was clamped, so the real row number
                // is checked here, and an error reports it.
                if (ref.isEmpty() && rowNo > Page::MaxRows)
                    checkPlace(s, c, rowNo - 1);
                // An explicit reference overrides both the column and the row counted so far.
                if (!ref.isEmpty() && !zipxml::parseCellRef(ref, c, r))
                    fail(QStringLiteral("sheet \"%1\" has a cell with the malformed reference \"%2\"").arg(s.name, ref));
                col = c;
                cStyle = toInt(x.attr(QLatin1StringView("s")), 0);
                const QStringView t = x.attr(QLatin1StringView("t"));
                cType.resize(0);
                cType.append(t);
                value.resize(0);
                inlineText.resize(0);
                haveValue = haveInline = false;
                valueWhole = inlineWhole = true;
                // Children up to </c>.
                int depth = 1;
                // Reads the children up to </c>. Anything other than <v> and <is>, such as a
                // formula, is skipped whole.
                while (x.nextStartWithin(depth)) {
                    const QStringView cn = x.tag();
                    if (cn == u"v") {
                        valueWhole = x.elementText(value, zipxml::MaxEscapedCellText);
                        haveValue = true;
                    } else if (cn == u"is") {
                        inlineText = richText(x, inlineWhole);
                        haveInline = true;
                    } else {
                        x.skipElement();
                    }
                }
                if (!putCell(s, page, r, c, cStyle, cType, value, valueWhole, haveValue, inlineText, inlineWhole,
                             haveInline))
                    cuts.note(c, r);
            } else if (n == u"col") {
                // min and max are 1-based and max stops at the page's last column. Example: min=2
                // max=4 width="10" sets 0-based columns 1–3 to widthToPixels(2560). A min of 0 or
                // an unreadable min makes `first` negative, and the entry is ignored.
                const int first = toInt(x.attr(QLatin1StringView("min")), 1) - 1;
                const int last = std::min(toInt(x.attr(QLatin1StringView("max")), 1) - 1, Page::MaxCols - 1);
                const bool hidden = isTrue(x.attr(QLatin1StringView("hidden")));
                const QStringView w = x.attr(QLatin1StringView("width"));
                // A visible column with no width gives no size, so it keeps the default.
                if (first < 0 || (!hidden && w.isEmpty()))
                    continue;
                const int px = hidden ? 0 : biff::widthToPixels(scaled(w, 256, 255));
                for (int c = first; c <= last; ++c)
                    page.setColumnWidth(c, px);
            } else if (n == u"sheetFormatPr") {
                const QStringView h = x.attr(QLatin1StringView("defaultRowHeight"));
                if (!h.isEmpty())
                    page.setDefaultRowHeight(biff::twipsToPixels(scaled(h, 20, 409)));
                const QStringView dw = x.attr(QLatin1StringView("defaultColWidth"));
                const QStringView bw = x.attr(QLatin1StringView("baseColWidth"));
                // defaultColWidth, when present, wins over baseColWidth.
                if (!dw.isEmpty())
                    page.setDefaultColumnWidth(biff::widthToPixels(scaled(dw, 256, 255)));
                else if (!bw.isEmpty())
                    page.setDefaultColumnWidth(biff::defColWidthToPixels(std::clamp(toInt(bw, 8), 0, 255)));
            } else if (n == u"mergeCell") {
                const QString ref = x.attr(QLatin1StringView("ref")).toString();
                const qsizetype colon = ref.indexOf(u':');
                int c1, r1, c2, r2;
                // A range that fails to parse, is reversed, or reaches past the page is dropped
                // without an error.
                if (colon > 0 && zipxml::parseCellRef(QStringView(ref).left(colon), c1, r1)
                    && zipxml::parseCellRef(QStringView(ref).mid(colon + 1), c2, r2) && c1 <= c2 && r1 <= r2
                    && c2 < Page::MaxCols && r2 < Page::MaxRows)
                    page.addMergedRange(QRect(QPoint(c1, r1), QPoint(c2, r2)));
            } else if (n == u"pane") {
                activePane = x.attr(QLatin1StringView("activePane")).toString();
            } else if (n == u"selection") {
                const QStringView pane = x.attr(QLatin1StringView("pane"));
                // Without a pane element, only a selection with no pane or the topLeft pane
                // counts. The first selection that matches sets the active cell.
                const bool mine = activePane.isEmpty() ? (pane.isEmpty() || pane == u"topLeft") : pane == activePane;
                int c, r;
                if (mine && !paneActiveSeen && zipxml::parseCellRef(x.attr(QLatin1StringView("activeCell")), c, r)) {
                    page.setActiveCell(c, r);
                    paneActiveSeen = true;
                }
            } else if (n == u"sheetData" || n == u"worksheet" || n == u"sheetViews" || n == u"sheetView"
                       || n == u"cols" || n == u"mergeCells") {
                // containers: their children are read above
            } else {
                x.skipElement();
            }
        }
        // Hands the cells noted as cut over to the book under this page's caption.
        cuts.endPage(m_book, page.caption());
    }

    // Puts the cell read; false when its text had to be cut to what a cell
    // holds (`valueWhole`, `inlineWhole`: those texts came whole).
    bool putCell(const SheetRef &s, Page &page, int row, int col, int xfi, const QString &type, QString &value,
                 bool valueWhole, bool haveValue, QString &inlineText, bool inlineWhole, bool haveInline)
    {
        const Xf &x = xf(xfi);
        Cell c;
        c.style = x.style;
        bool whole = true;
        if (type == u"s") {
            // A shared-string cell without <v> is not stored, even when it has a style.
            if (!haveValue)
                return true;
            qulonglong idx = 0;
            // An index that is not plain digits is trimmed and parsed, and anything unparsable or
            // past the table ends the read.
            bool ok = plainDigits(value, idx);
            if (!ok)
                idx = value.trimmed().toULongLong(&ok);
            if (!ok || idx >= m_sst.size())
                fail(QStringLiteral("sheet \"%1\" cell %2%3 uses shared string %4 but the table holds %5")
                         .arg(s.name, Page::columnName(col), QString::number(row + 1), value.left(20),
                              QString::number(m_sst.size())));
            const QAnyStringView text = m_sst.at(size_t(idx));
            // An empty shared string is stored as a styled blank, or not at all.
            if (text.isEmpty()) {
                putBlank(s, page, row, col, xfi);
                return true;
            }
            checkPlace(s, col, row);
            // Cells showing the same shared string share its storage.
            page.putSharedText(row, col, CellKind::Text, c.style, quint32(idx), text);
            return !m_sstCut.contains(size_t(idx));
        } else if (type == u"inlineStr") {
            // The rich <is> text wins, and <v> is used only when an inline string has none.
            if (haveInline) {
                c.text = std::move(inlineText);
                whole = inlineWhole;
            } else {
                whole = finishText(value, valueWhole);
                c.text = value;
            }
            c.kind = CellKind::Text;
        } else if (type == u"str") {
            whole = finishText(value, valueWhole);
            c.text = value;
            c.kind = CellKind::Text;
        } else if (type == u"b") {
            if (!haveValue) {
                putBlank(s, page, row, col, xfi);
                return true;
            }
            // Only "1" and "true" read as TRUE; any other value, "0" included, reads as FALSE.
            c.text = value.trimmed() == u"1" || value.trimmed() == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            c.kind = CellKind::Boolean;
        } else if (type == u"e") {
            c.text = value.trimmed();
            whole = finishText(c.text, valueWhole);
            c.kind = CellKind::Error;
        } else {
            if (!haveValue || value.trimmed().isEmpty()) {
                putBlank(s, page, row, col, xfi);
                return true;
            }
            double v;
            // An ISO date becomes a serial number in the workbook's date system. A date that does
            // not parse is kept as text.
            if (type == u"d") {
                v = zipxml::isoDateSerial(QStringView(value).trimmed(), m_date1904);
                if (std::isnan(v)) {
                    whole = finishText(value, valueWhole);
                    c.text = value;
                    c.kind = CellKind::Text;
                }
            } else if (!zipxml::parseNumber(value, v)) {
                fail(QStringLiteral("sheet \"%1\" cell %2%3 holds \"%4\", which is not a number")
                         .arg(s.name, Page::columnName(col), QString::number(row + 1), value.left(40)));
            }
            // Still Empty here means a number was read. It is formatted into `m_shown`, whose
            // capacity is reused from cell to cell, and stored with that text when the text is not
            // empty.
            if (c.kind == CellKind::Empty) {
                // Most cells: the shown text goes in from a buffer kept
                // from cell to cell.
                x.numberFormat.formatTo(v, m_shown, m_locale, m_date1904);
                if (!m_shown.isEmpty()) {
                    checkPlace(s, col, row);
                    page.putNumber(row, col, v, c.style, m_shown);
                    return whole;
                }
                c.kind = CellKind::Number;
                c.number = v;
            }
        }
        // A cell left with no text, such as an empty inline or error string, is stored only when
        // its style is not 0.
        if (c.text.isEmpty()) {
            c.kind = CellKind::Empty;
            if (c.style == 0)
                return true;
        }
        checkPlace(s, col, row);
        c.col = quint16(col);
        page.putCell(row, std::move(c));
        return whole;
    }

    void putBlank(const SheetRef &s, Page &page, int row, int col, int xfi)
    {
        // The file's own default style on an empty cell says nothing.
        if (xfi == 0 || xf(xfi).style == 0 || col >= Page::MaxCols || row >= Page::MaxRows)
            return;
        Cell c;
        c.col = quint16(col);
        c.style = xf(xfi).style;
        page.putCell(row, std::move(c));
        (void)s;
    }

    Package &m_pkg;
    Workbook &m_book;
    // A default-constructed QLocale, the application's default locale, used to format numbers.
    QLocale m_locale;
    QString m_shown; // a number's text, its room kept from cell to cell
    bool m_date1904 = false;
    // -1 means no workbookView has been read yet.
    int m_activeTab = -1;
    std::vector<SheetRef> m_sheets;
    // Built from `m_book`, which is declared earlier and so is initialised first.
    WorkbookFile::SharedTexts m_sst{m_book};
    QSet<size_t> m_sstCut; // shared strings cut to what a cell holds
    QHash<int, QString> m_numFmts;
    std::vector<FontDef> m_fonts;
    std::vector<ColorRef> m_fills;
    std::vector<XfDef> m_xfDefs;
    std::vector<Xf> m_xfs;                 // distinct styles
    std::vector<quint32> m_xfOf;           // the file's style index -> m_xfs
    std::vector<QRgb> m_indexed;
    // The colours used for any theme slot that the theme part does not set, or for every slot when
    // the part is absent.
    QRgb m_theme[12] = {0x000000, 0xFFFFFF, 0x44546A, 0xE7E6E6, 0x4472C4, 0xED7D31,
                        0xA5A5A5, 0xFFC000, 0x5B9BD5, 0x70AD47, 0x0563C1, 0x954F72};
};

void read(const QString &path, const QByteArray *data, Workbook &book)
{
    // `data` is null when reading from `path`. Package errors go through `fail`, so they arrive as
    // XlsError too.
    Package pkg(path, data, [](const QString &why) { fail(why); });
    zipxml::requireZip(pkg, path, data);
    Reader(pkg, book).run();
}

} // namespace

// Reads from a file on disk.
void XlsxReader::readFile(const QString &path, Workbook &book) { read(path, nullptr, book); }

// Reads from bytes already in memory, with no path.
void XlsxReader::readBytes(const QByteArray &data, Workbook &book) { read(QString(), &data, book); }
