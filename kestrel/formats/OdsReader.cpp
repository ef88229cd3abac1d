/*
 * Reads an OpenDocument spreadsheet package, from a file path or from bytes, into a Workbook,
 * throwing through fail() whenever it cannot. read() opens the zip Package and hands it to a
 * Reader, whose run() clears the book and reads styles.xml, then settings.xml, then content.xml;
 * content.xml's style definitions and its spreadsheet body are read in one streaming pass. Style
 * definitions gathered into m_styles and m_dataStyles are resolved lazily, once per cell style
 * name, by xfOf into a cached Xf. Each table becomes a Page: readRow collects a row's cells as
 * PendingCells, and readTable places them once per row repeat, with repeated copies sharing one
 * stored text under a key and a file-wide cap on how far repeats may expand.
 */
#include "formats/OdsReader.h"

#include "workbook/Workbook.h"
#include "formats/XlsBiff.h"
#include "formats/XlsError.h"
#include "formats/XlsFormat.h"
#include "formats/WorkbookFile.h"
#include "formats/ZipXml.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <optional>
#include <vector>

using zipxml::Package;
using zipxml::XmlPart;

namespace {

// Every reading error ends here, including those the Package reports through the callback given in
// read().
[[noreturn]] void fail(const QString &why) { throw XlsError::unreadableOds(why); }

// Shorthand for the Latin-1 attribute names passed to XmlPart::attr.
QLatin1StringView L(const char *s) { return QLatin1StringView(s); }

// A length ("0.889in", "2.258cm", "12pt") in points; nullopt when unreadable.
std::optional<double> points(QStringView v)
{
    // Each unit is matched by its suffix and scaled to points. For example, "0.889in" gives 0.889
    // * 72 = 64.008 pt. An unknown unit, or a number that is negative, not finite or at least 1e6,
    // gives nullopt.
    static const struct {
        const char *unit;
        double pt;
    } units[] = {{"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pt", 1.0}, {"pc", 12.0}, {"px", 0.75}};
    for (const auto &u : units) {
        if (v.endsWith(QLatin1StringView(u.unit))) {
            bool ok = false;
            // Every unit in the table has two letters, so dropping two characters leaves the
            // number.
            const double n = v.chopped(2).toDouble(&ok);
            if (ok && std::isfinite(n) && n >= 0 && n < 1e6)
                return n * u.pt;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Only the "#rrggbb" form is read: "#ff0000" gives 0xff0000, which is red. Anything else, such as
// "transparent" or "#fff", gives an invalid QColor.
QColor colorOf(QStringView v)
{
    if (v.size() == 7 && v[0] == u'#') {
        bool ok = false;
        const uint rgb = v.mid(1).toUInt(&ok, 16);
        if (ok)
            return QColor::fromRgb(rgb);
    }
    return QColor();
}

// What a style sets; unset fields come from its parent.
struct StyleDef {
    QString parent;
    std::optional<QString> fontName;
    std::optional<int> fontHeight;
    std::optional<bool> bold, italic, underline, strike, wrap;
    std::optional<QColor> fontColor, fillColor;
    std::optional<HAlign> hAlign;
    std::optional<VAlign> vAlign;
    // The name of a data style in m_dataStyles, taken from the nearest style in the chain that
    // sets one.
    std::optional<QString> dataStyle;
    // Column and row styles.
    std::optional<double> columnWidth, rowHeight;
    // A fixed row height is applied only when the file sets use-optimal-row-height to "false".
    bool optimalRowHeight = true;
};

// A number style turned into a format code as it is read.
struct DataStyle {
    QString code;
    // False when the style uses something a format code cannot express (boolean, fraction, era,
    // quarter, week-of-year). Such cells then keep the text the file shows.
    bool convertible = true;
    bool red = false;
    // Conditional sections: each condition names another data style, and codeOf joins them into
    // one code.
    std::vector<std::pair<QString, QString>> maps; // condition, style name
};

// The resolved and cached form of one cell style name: the book's style index, whether values can
// be formatted, and the parsed number format.
struct Xf {
    quint32 style = 0;
    bool convertible = true;
    XlsFormat::NumberFormat numberFormat;
};

// A literal in a format code.
QString quoted(const QString &text, bool date)
{
    QString out;
    for (QChar c : text) {
        const bool plain = c == u' ' || c == u'-' || c == u'/' || c == u':' || c == u'(' || c == u')' || c == u'%'
            || (date && (c == u'.' || c == u','));
        if (plain)
            out += c;
        else if (c == u'"')
            out += QStringLiteral("\\\"");
        else
            out += QStringLiteral("\"") + c + u'"';
    }
    return out.replace(QStringLiteral("\"\""), QString());
}

class Reader {
public:
    // Holds references only, so the package and the book must outlive the reader.
    Reader(Package &pkg, Workbook &book) : m_pkg(pkg), m_book(book) {}

    void run()
    {
        // The book starts empty, so the page count checked below counts only this file's tables.
        m_book.clearAll();
        if (!m_pkg.has(QStringLiteral("content.xml")))
            fail(QStringLiteral("the part content.xml is missing"));
        // styles.xml is read before content.xml. A content.xml style with the same family and name
        // therefore replaces the earlier definition, since a redefined key is reset.
        if (m_pkg.has(QStringLiteral("styles.xml")))
            readStyles(QStringLiteral("styles.xml"), false);
        // Settings only record the active sheet name and the cursors by sheet name. They are
        // applied after the body has created the pages.
        if (m_pkg.has(QStringLiteral("settings.xml")))
            readSettings();
        readStyles(QStringLiteral("content.xml"), true);
        if (m_book.pageCount() == 0)
            fail(QStringLiteral("it holds no sheet"));
        for (int i = 0; i < m_book.pageCount(); ++i) {
            Page &p = m_book.page(i);
            // Cursors and the active sheet are matched by caption. A sheet named in settings that
            // has no page is ignored.
            const auto it = m_cursor.constFind(p.caption());
            if (it != m_cursor.constEnd())
                p.setActiveCell(*it);
            if (p.caption() == m_activeTable)
                m_book.setActivePageIndex(i);
        }
    }

private:
    // ---- styles ----

    // Reads the style definitions of a part; in content.xml the body follows.
    void readStyles(const QString &part, bool withBody)
    {
        // The pass tracks four things: `style`, the StyleDef open until its end tag; `data`, the
        // DataStyle open until depth returns to dataDepth; whether literal text of a data style is
        // being collected; and the element depth.
        XmlPart x(m_pkg, part);
        StyleDef *style = nullptr;
        DataStyle *data = nullptr;
        bool dataIsDate = false;
        int dataDepth = 0, depth = 0;
        bool inText = false;
        QString text;
        for (;;) {
            const auto t = x.next();
            if (t == zipxml::Token::EndDocument)
                break;
            if (t == zipxml::Token::EndElement) {
                const QStringView n = x.tag();
                // At the end of a text or currency-symbol element inside a data style, the
                // collected literal is appended to the code, quoted.
                if (data && (n == u"text" || n == u"currency-symbol") && inText) {
                    data->code += quoted(text, dataIsDate);
                    inText = false;
                }
                // This is the end tag of the data style element itself, so later elements no
                // longer belong to it.
                if (depth == dataDepth)
                    data = nullptr;
                if (n == u"style" || n == u"default-style")
                    style = nullptr;
                --depth;
                continue;
            }
            if (t == zipxml::Token::Characters) {
                if (inText)
                    zipxml::appendCapped(text, x.text());
                continue;
            }
            if (t != zipxml::Token::StartElement)
                continue;
            ++depth;
            const QStringView n = x.tag();
            // readBody consumes the rest of the part, so the style pass stops here.
            if (withBody && n == u"spreadsheet") {
                readBody(x);
                return;
            }
            // The null date may appear in either part. readBody also handles one met inside the
            // body.
            if (n == u"null-date") {
                readNullDate(x);
                continue;
            }
            if (n == u"style" || n == u"default-style") {
                const QStringView family = x.attr(L("family"));
                QString name = x.attr(L("name")).toString();
                if (n == u"default-style") {
                    // Only the table-cell default style is kept. It is stored under the empty
                    // name, so its key is "table-cell/".
                    if (family != u"table-cell")
                        continue;
                    name = QString(); // the root every chain ends in
                }
                // Definitions count towards what the file may make us hold.
                m_book.chargeHeld(qint64(sizeof(StyleDef) + 64 + (family.size() + name.size()) * 2));
                // operator[] creates the entry or reuses an existing one, and resetting it makes a
                // redefinition replace the old one completely.
                style = &m_styles[family.toString() + u'/' + name];
                *style = StyleDef();
                if (n == u"style")
                    style->parent = x.attr(L("parent-style-name")).toString();
                if (!x.attr(L("data-style-name")).isEmpty())
                    style->dataStyle = x.attr(L("data-style-name")).toString();
                continue;
            }
            // Number, date, time, boolean, text and similar data styles are recognised by the
            // "-style" suffix together with a data-style namespace.
            if (n.endsWith(u"-style") && x.namespaceUri().contains(u"datastyle")) {
                m_book.chargeHeld(qint64(sizeof(DataStyle) + 64 + x.attr(L("name")).size() * 2));
                data = &m_dataStyles[x.attr(L("name")).toString()];
                *data = DataStyle();
                dataDepth = depth;
                dataIsDate = n == u"date-style" || n == u"time-style";
                // Set per data style. It makes this style's hours elements elapsed hours ([h])
                // rather than clock hours.
                m_elapsedHours = n == u"time-style" && x.attr(L("truncate-on-overflow")) == u"false";
                if (n == u"boolean-style")
                    data->convertible = false;
                else if (n == u"text-style")
                    data->code = QStringLiteral("@");
                continue;
            }
            // Every child of an open data style, including text-properties and map, goes to
            // dataElement and never to the cell style.
            if (data) {
                m_book.chargeHeld(32); // what the element adds to the code, at most
                dataElement(x, n, *data, inText, text);
                continue;
            }
            // Property elements outside any cell, column or row style are ignored.
            if (!style)
                continue;
            if (n == u"text-properties") {
                // font-name is preferred. font-family has its quotes removed, so "'Liberation
                // Sans'" becomes Liberation Sans.
                if (const QStringView v = x.attr(L("font-name")); !v.isEmpty())
                    style->fontName = v.toString();
                else if (const QStringView f = x.attr(L("font-family")); !f.isEmpty())
                    style->fontName = f.toString().remove(u'\'');
                if (const auto pt = points(x.attr(L("font-size"))))
                    style->fontHeight = int(std::lround(*pt * 20));
                if (const QStringView v = x.attr(L("font-weight")); !v.isEmpty())
                    style->bold = v == u"bold" || v.toInt() >= 600;
                if (const QStringView v = x.attr(L("font-style")); !v.isEmpty())
                    style->italic = v == u"italic" || v == u"oblique";
                if (const QStringView v = x.attr(L("text-underline-style")); !v.isEmpty())
                    style->underline = v != u"none";
                if (const QStringView v = x.attr(L("text-line-through-style")); !v.isEmpty())
                    style->strike = v != u"none";
                if (const QStringView v = x.attr(L("color")); !v.isEmpty())
                    style->fontColor = colorOf(v);
            } else if (n == u"table-cell-properties") {
                if (const QStringView v = x.attr(L("background-color")); !v.isEmpty())
                    style->fillColor = colorOf(v); // "transparent" gives no fill
                if (const QStringView v = x.attr(L("vertical-align")); !v.isEmpty())
                    style->vAlign = v == u"top" ? VAlign::Top : v == u"middle" ? VAlign::Center : VAlign::Bottom;
                if (const QStringView v = x.attr(L("wrap-option")); !v.isEmpty())
                    style->wrap = v == u"wrap";
                // Alignment by value type sets General, and the paragraph's text-align below
                // cannot override it, so General wins whichever element comes first.
                if (x.attr(L("text-align-source")) == u"value-type")
                    style->hAlign = HAlign::General;
            } else if (n == u"paragraph-properties") {
                const QStringView v = x.attr(L("text-align"));
                if (!v.isEmpty() && !(style->hAlign && *style->hAlign == HAlign::General))
                    style->hAlign = v == u"center"                     ? HAlign::Center
                        : (v == u"end" || v == u"right")               ? HAlign::Right
                        : v == u"justify"                              ? HAlign::Justify
                        : (v == u"start" || v == u"left")              ? HAlign::Left
                                                                       : HAlign::General;
            } else if (n == u"table-column-properties") {
                // An unreadable width gives nullopt, which clears any width set before.
                style->columnWidth = points(x.attr(L("column-width")));
            } else if (n == u"table-row-properties") {
                style->rowHeight = points(x.attr(L("row-height")));
                style->optimalRowHeight = x.attr(L("use-optimal-row-height")) != u"false";
            }
        }
    }

    // Repeats the first character of `c`, clamped to between 1 and 30 times, so a count of 0 still
    // gives one character.
    static QString repeatChar(const char *c, int n) { return QString(std::clamp(n, 1, 30), QLatin1Char(*c)); }

    // Appends this element's fragment to d.code, so the code follows the order of the elements in
    // the file.
    void dataElement(XmlPart &x, QStringView n, DataStyle &d, bool &inText, QString &text)
    {
        const bool longStyle = x.attr(L("style")) == u"long";
        if (n == u"text") {
            inText = true;
            text.clear();
        } else if (n == u"number" && x.attr(L("decimal-places")).isEmpty()) {
            // A number element without decimal-places shows as many decimals as the value needs.
            d.code += u"General"; // as many decimals as the value needs
        } else if (n == u"number" || n == u"scientific-number") {
            // Worked example: with grouping "true", min-integer-digits 1 and decimals 2, num goes
            // "#,##" then "#,##0" then "#,##0.00". With no attributes set, the code is "#".
            const int decimals = std::clamp(x.attr(L("decimal-places")).toInt(), 0, 30);
            const int minInt = std::clamp(x.attr(L("min-integer-digits")).toInt(), 0, 30);
            QString num = x.attr(L("grouping")) == u"true" ? QStringLiteral("#,##") : QString();
            num += minInt > 0 ? repeatChar("0", minInt) : QStringLiteral("#");
            if (num.startsWith(u"#,##") && minInt > 0)
                num = QStringLiteral("#,##") + repeatChar("0", std::max(1, minInt));
            if (decimals > 0)
                num += u'.' + QString(decimals, u'0');
            if (n == u"scientific-number")
                num += QStringLiteral("E+") + repeatChar("0", std::max(2, x.attr(L("min-exponent-digits")).toInt()));
            d.code += num;
        } else if (n == u"currency-symbol") {
            // The symbol's text is collected like a text element and appended, quoted, at its end
            // tag.
            inText = true;
            text.clear();
        } else if (n == u"day") {
            d.code += longStyle ? u"dd" : u"d";
        } else if (n == u"month") {
            if (x.attr(L("textual")) == u"true")
                d.code += longStyle ? u"mmmm" : u"mmm";
            else
                d.code += longStyle ? u"mm" : u"m";
        } else if (n == u"year") {
            d.code += longStyle ? u"yyyy" : u"yy";
        } else if (n == u"day-of-week") {
            d.code += longStyle ? u"dddd" : u"ddd";
        } else if (n == u"hours") {
            // m_elapsedHours comes from the enclosing time-style, set when that style was opened.
            d.code += m_elapsedHours ? (longStyle ? u"[hh]" : u"[h]") : (longStyle ? u"hh" : u"h");
        } else if (n == u"minutes") {
            d.code += longStyle ? u"mm" : u"m";
        } else if (n == u"seconds") {
            d.code += longStyle ? u"ss" : u"s";
            // Fractions of a second are clamped to 0–3 digits: a value of 2 gives "ss.00" in the
            // long style.
            const int decimals = std::clamp(x.attr(L("decimal-places")).toInt(), 0, 3);
            if (decimals > 0)
                d.code += u'.' + QString(decimals, u'0');
        } else if (n == u"am-pm") {
            d.code += u"AM/PM";
        } else if (n == u"text-content") {
            d.code += u'@';
        } else if (n == u"text-properties") {
            // Only the exact colour #ff0000 sets [RED]. Other colours leave the code uncoloured.
            if (colorOf(x.attr(L("color"))) == QColor(Qt::red))
                d.red = true;
        } else if (n == u"map") {
            d.maps.emplace_back(x.attr(L("condition")).toString(), x.attr(L("apply-style-name")).toString());
        } else if (n == u"fraction" || n == u"era" || n == u"quarter" || n == u"week-of-year") {
            d.convertible = false;
        }
    }

    // The full code of a data style, with its conditional sections.
    QString codeOf(const QString &name, int depth = 0)
    {
        // A missing name gives an empty code. The depth limit of 4 stops chains of maps that refer
        // back to each other.
        const auto it = m_dataStyles.constFind(name);
        if (it == m_dataStyles.constEnd() || depth > 4)
            return QString();
        const DataStyle &d = *it;
        QString own = (d.red ? QStringLiteral("[RED]") : QString()) + d.code;
        if (d.maps.empty())
            return own;
        QString pos, neg;
        // Only the conditions ">=0", ">0" and "<0" on value() are recognised, after spaces are
        // removed. Other conditions are ignored.
        for (const auto &[cond, style] : d.maps) {
            const QString c = QString(cond).remove(u' ');
            if (c == u"value()>=0" || c == u"value()>0")
                pos = codeOf(style, depth + 1);
            else if (c == u"value()<0")
                neg = codeOf(style, depth + 1);
        }
        // Example: a positive map to "0.00", a negative map to "[RED]-0.00" and own code "General"
        // give "0.00;[RED]-0.00;General". A negative map with no positive one is dropped and
        // leaves only the own code.
        if (!pos.isEmpty() && !neg.isEmpty())
            return pos + u';' + neg + u';' + own;
        if (!pos.isEmpty())
            return pos + u';' + own;
        return own;
    }

    // A style is convertible only if it and every style its maps reach are convertible. Going
    // deeper than 4 levels counts as not convertible.
    bool convertible(const QString &name, int depth = 0) const
    {
        const auto it = m_dataStyles.constFind(name);
        if (it == m_dataStyles.constEnd())
            return true; // a name without a definition ("General") shows numbers plainly
        if (depth > 4)
            return false;
        if (!it->convertible)
            return false;
        for (const auto &m : it->maps)
            if (!convertible(m.second, depth + 1))
                return false;
        return true;
    }

    // The workbook style of a cell style name, resolved along its parents.
    const Xf &xfOf(const QString &name)
    {
        // Neighbouring cells mostly share a style: no hashing for them.
        if (m_lastXf && name == m_lastXfName)
            return *m_lastXf;
        // The result is cached per name. The cache also remembers the last name looked up, to
        // serve runs of cells with the same style.
        const auto found = m_xfs.constFind(name);
        if (found != m_xfs.constEnd()) {
            m_lastXfName = name;
            m_lastXf = &*found;
            return *found;
        }
        CellStyle s;
        // This font name stays only when no style in the chain sets a font.
        s.fontName = QStringLiteral("Liberation Sans");
        std::vector<const StyleDef *> chain;
        QString n = name;
        // Walks up the parents, at most 16 steps, which also ends any cycle. The walk stops at a
        // name that has no table-cell definition, or after the root (empty name) has been added.
        for (int guard = 0; guard < 16; ++guard) {
            const auto it = m_styles.constFind(QStringLiteral("table-cell/") + n);
            if (it == m_styles.constEnd())
                break;
            chain.push_back(&*it);
            if (n.isEmpty())
                break;
            n = it->parent;
        }
        // The table-cell default style is appended as the root unless it is already last. For
        // example, "ce1" with parent "Default" gives the chain [ce1, Default, root].
        if (chain.empty() || !name.isEmpty()) {
            const auto root = m_styles.constFind(QStringLiteral("table-cell/"));
            if (root != m_styles.constEnd() && (chain.empty() || chain.back() != &*root))
                chain.push_back(&*root);
        }
        std::optional<QString> data;
        // Styles are applied from the root down, so the nearest style that sets a field wins.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const StyleDef &d = **it;
            if (d.fontName)
                s.fontName = *d.fontName;
            if (d.fontHeight)
                s.fontHeight = *d.fontHeight;
            if (d.bold)
                s.bold = *d.bold;
            if (d.italic)
                s.italic = *d.italic;
            if (d.underline)
                s.underline = *d.underline;
            if (d.strike)
                s.strikeOut = *d.strike;
            if (d.wrap)
                s.wrap = *d.wrap;
            if (d.fontColor)
                s.fontColor = *d.fontColor;
            if (d.fillColor)
                s.fillColor = *d.fillColor;
            if (d.hAlign)
                s.hAlign = *d.hAlign;
            if (d.vAlign)
                s.vAlign = *d.vAlign;
            if (d.dataStyle)
                data = d.dataStyle;
        }
        Xf x;
        if (data) {
            x.convertible = convertible(*data);
            const QString code = x.convertible ? codeOf(*data) : QString();
            // A code that is empty or longer than 255 characters is not set, and the cell style
            // keeps its default number format.
            if (!code.isEmpty() && code.size() <= 255)
                s.numberFormat = code;
        }
        // Many style names share a few codes: each is parsed once.
        auto parsed = m_parsedFormats.constFind(s.numberFormat);
        if (parsed == m_parsedFormats.constEnd())
            parsed = m_parsedFormats.insert(s.numberFormat, XlsFormat::NumberFormat(s.numberFormat));
        x.numberFormat = *parsed;
        // x.style is the book's index for the merged style s.
        x.style = m_book.styleIndex(s);
        m_book.chargeHeld(qint64(sizeof(Xf) + 64 + name.size() * 2));
        // Inserting may move every entry: the one kept above is this one now.
        m_lastXf = &*m_xfs.insert(name, x);
        m_lastXfName = name;
        return *m_lastXf;
    }

    // Buffers reused from cell to cell for the attributes readRow needs.
    struct CellAttrs {
        QString style, type, value, date, time, boolean;
    };
    // Empties the buffer, copies the attribute into it, and returns the buffer so that callers can
    // bind a reference to it.
    static const QString &copyAttr(const XmlPart &x, const char *name, QString &into)
    {
        into.resize(0);
        into.append(x.attr(QLatin1StringView(name)));
        return into;
    }

    // ---- settings: active sheet and cursor ----

    // The day the file's serial numbers count from.
    void readNullDate(const XmlPart &x)
    {
        // Only the first 10 characters, the date part, are read: "1904-01-01T00:00:00" gives 1
        // January 1904. An invalid date leaves the previous null date.
        const QDate d = QDate::fromString(x.attr(L("date-value")).left(10).toString(), Qt::ISODate);
        if (d.isValid())
            m_nullDate = d;
    }

    // `entries` is a stack of the enclosing map-entry names. The innermost one names the sheet
    // that a cursor item belongs to. ActiveTable is taken at any nesting.
    void readSettings()
    {
        XmlPart x(m_pkg, QStringLiteral("settings.xml"));
        std::vector<QString> entries; // names of the enclosing map entries
        int depth = 0;
        for (;;) {
            const auto t = x.next();
            if (t == zipxml::Token::EndDocument)
                break;
            if (t == zipxml::Token::StartElement) {
                ++depth;
                const QStringView n = x.tag();
                if (n == u"config-item-map-entry") {
                    entries.push_back(x.attr(L("name")).toString());
                } else if (n == u"config-item") {
                    const QString item = x.attr(L("name")).toString();
                    // elementText reads up to the item's end tag, so the EndElement branch never
                    // sees that tag and depth is lowered here instead.
                    const QString v = x.elementText();
                    --depth;
                    const QString table = entries.empty() ? QString() : entries.back();
                    if (item == u"ActiveTable")
                        m_activeTable = v;
                    else if (item == u"CursorPositionX" && !table.isEmpty())
                        m_cursor[table].setX(v.toInt());
                    else if (item == u"CursorPositionY" && !table.isEmpty())
                        m_cursor[table].setY(v.toInt());
                }
            } else if (t == zipxml::Token::EndElement) {
                if (x.tag() == u"config-item-map-entry" && !entries.empty())
                    entries.pop_back();
                --depth;
            }
        }
    }

    // ---- body ----

    struct PendingCell {
        // The column as an int; cell.col holds the same column as a quint16.
        int col;
        Cell cell;
        bool cut = false; // its text was cut to what a cell holds
        quint32 key = 0;  // copies of one repeated cell share their text under this key; 0 for none
    };

    // Column and row are reported 1-based.
    [[noreturn]] void outside(const QString &sheet, int col, int row)
    {
        fail(QStringLiteral("sheet \"%1\" has a value in column %2, row %3, outside the %4 rows and %5 columns a page holds")
                 .arg(sheet, QString::number(col + 1), QString::number(row + 1), QString::number(Page::MaxRows),
                      QString::number(Page::MaxCols)));
    }

    // A missing, unreadable, zero or negative count gives 1. Larger counts are capped at 1 << 24
    // (16,777,216).
    static int repeat(const XmlPart &x, const char *attr)
    {
        const QStringView v = x.attr(QLatin1StringView(attr));
        if (v.isEmpty())
            return 1;
        bool ok = false;
        const long n = v.toLong(&ok);
        return ok && n > 0 ? int(std::min<long>(n, 1 << 24)) : 1;
    }

    void readBody(XmlPart &x)
    {
        // A null date of 1 January 1904 selects the 1904 date system; any other date keeps the
        // default.
        m_date1904 = m_nullDate == QDate(1904, 1, 1);
        m_book.setDate1904(m_date1904);
        int depth = 1;
        // Tables become pages in document order. Other elements are descended into, so tables
        // inside them are found too.
        while (x.nextStartWithin(depth)) {
            const QStringView n = x.tag();
            if (n == u"table") {
                Page &page = m_book.addPage(x.attr(L("name")).toString());
                readTable(x, page);
                page.squeeze();
            } else if (n == u"null-date") {
                readNullDate(x); // in the body's calculation settings, before the tables
                // Cells read after this point use the new date system.
                m_date1904 = m_nullDate == QDate(1904, 1, 1);
                m_book.setDate1904(m_date1904);
                x.skipElement();
            } else {
                ++depth;
            }
        }
    }

    // Column defaults and widths come first, from the table-column elements. Each row is read into
    // pending cells and then placed once per repeat. Texts that were cut are noted per page and
    // reported by cuts.endPage.
    void readTable(XmlPart &x, Page &page)
    {
        const QString sheet = page.caption();
        WorkbookFile::CutTexts cuts;
        // Keys for shared texts are numbered afresh on each page.
        m_nextKey = 1;
        std::vector<QString> colDefault; // default cell style of each column
        int col0 = 0;
        int row = 0;
        int depth = 1;
        while (x.nextStartWithin(depth)) {
            const QStringView n = x.tag();
            if (n == u"table-column") {
                const int rep = repeat(x, "number-columns-repeated");
                const QString def = x.attr(L("default-cell-style-name")).toString();
                const auto st = m_styles.constFind(QStringLiteral("table-column/") + x.attr(L("style-name")).toString());
                // Columns past Page::MaxCols are dropped; up to that limit, each repeated column
                // adds its own default and width.
                for (int k = 0; k < rep && col0 < Page::MaxCols; ++k, ++col0) {
                    colDefault.push_back(def);
                    if (st != m_styles.constEnd() && st->columnWidth) {
                        // The width in points is rounded and stored only when it differs from the
                        // page's default width.
                        const int px = int(std::lround(*st->columnWidth));
                        if (px != page.defaultColumnWidth())
                            page.setColumnWidth(col0, px);
                    }
                }
                x.skipElement();
            } else if (n == u"table-row") {
                const int rep = repeat(x, "number-rows-repeated");
                const auto st = m_styles.constFind(QStringLiteral("table-row/") + x.attr(L("style-name")).toString());
                const bool hidden = x.attr(L("visibility")) == u"collapse";
                const QString rowDefault = x.attr(L("default-cell-style-name")).toString();
                std::vector<PendingCell> cells;
                readRow(x, sheet, page, row, rep, colDefault, rowDefault, cells);
                // A row whose repeats reach past Page::MaxRows fails as soon as it holds a value.
                // Empty cells may lie beyond that limit.
                for (const PendingCell &c : cells)
                    if (c.cell.kind != CellKind::Empty && row + rep > Page::MaxRows)
                        outside(sheet, c.col, std::max(row, Page::MaxRows));
                // Long runs are the empty rest of the sheet.
                if (rep <= 1024 && row < Page::MaxRows) {
                    const int last = std::min(row + rep, Page::MaxRows);
                    for (int r = row; r < last; ++r) {
                        if (hidden)
                            page.setRowHeight(r, 0);
                        else if (st != m_styles.constEnd() && st->rowHeight && !st->optimalRowHeight)
                            page.setRowHeight(r, biff::twipsToPixels(int(std::lround(*st->rowHeight * 20))));
                    }
                }
                // Repeats are copies; a few bytes must not expand past what a
                // reader can hold in reasonable time.
                const int copies = std::min(rep, Page::MaxRows - std::min(row, Page::MaxRows));
                m_repeatedCells += qint64(cells.size()) * std::max(0, copies - 1);
                if (m_repeatedCells > MaxRepeatedCells)
                    fail(QStringLiteral("sheet \"%1\" repeats its rows to more than %2 cells").arg(sheet, QString::number(MaxRepeatedCells)));
                // Copies share one stored text: a long text repeated over
                // many cells is held once.
                if (rep > 1)
                    for (PendingCell &c : cells)
                        if (!c.key)
                            c.key = m_nextKey++;
                // Keyed cells are stored as shared text. Empty styled cells, and cells without a
                // key, are put as ordinary cells.
                for (int k = 0; k < rep && !cells.empty() && row + k < Page::MaxRows; ++k)
                    for (const PendingCell &c : cells) {
                        if (!c.key || c.cell.kind == CellKind::Empty)
                            page.putCell(row + k, c.cell);
                        else
                            page.putSharedText(row + k, c.cell.col, c.cell.kind, c.cell.style, c.key, c.cell.text,
                                               c.cell.kind == CellKind::Number ? &c.cell.number : nullptr);
                    }
                // A cut text is noted once for all the repeated rows that land on the page.
                for (const PendingCell &c : cells)
                    if (c.cut && row < Page::MaxRows)
                        cuts.note(c.col, row, std::min(rep, Page::MaxRows - row));
                // Capped so that the row counter cannot overflow an int.
                row = int(std::min<long>(long(row) + rep, 1 << 24));
            } else if (n == u"table-column-group" || n == u"table-header-columns" || n == u"table-columns"
                       || n == u"table-row-group" || n == u"table-header-rows" || n == u"table-rows") {
                // Their children are read at the next depth, as if they were the table's own
                // columns and rows.
                ++depth; // their columns and rows count as the table's own
            } else {
                x.skipElement();
            }
        }
        cuts.endPage(m_book, sheet);
    }

    void readRow(XmlPart &x, const QString &sheet, Page &page, int row, int rowRepeat,
                 const std::vector<QString> &colDefault, const QString &rowDefault, std::vector<PendingCell> &cells)
    {
        // Covered cells take up columns like any other cell, and each cell advances col by its
        // repeat count.
        int col = 0;
        int depth = 1;
        while (x.nextStartWithin(depth)) {
            const QStringView n = x.tag();
            if (n != u"table-cell" && n != u"covered-table-cell") {
                x.skipElement();
                continue;
            }
            const bool covered = n == u"covered-table-cell";
            const int rep = repeat(x, "number-columns-repeated");
            // The attributes are copied into buffers kept from cell to cell:
            // reading the cell's text moves the part on.
            CellAttrs &a = m_cellAttrs;
            copyAttr(x, "style-name", a.style);
            // The style the row or column gives every cell of it anyway.
            const QString &background = !rowDefault.isEmpty() ? rowDefault
                : col < int(colDefault.size())                ? colDefault[size_t(col)]
                                                              : rowDefault;
            if (a.style.isEmpty())
                a.style = background;
            const QString &styleName = a.style;
            const QString &type = copyAttr(x, "value-type", a.type);
            const QString &value = copyAttr(x, "value", a.value);
            const QString &dateValue = copyAttr(x, "date-value", a.date);
            const QString &timeValue = copyAttr(x, "time-value", a.time);
            const QString &boolValue = copyAttr(x, "boolean-value", a.boolean);
            const int spanC = repeat(x, "number-columns-spanned");
            const int spanR = repeat(x, "number-rows-spanned");
            bool shownWhole;
            // Consumes the cell's content, which is why the attributes were copied first.
            const QString shown = cellText(x, shownWhole);
            // Only a non-covered cell starts a merged range, and the range is clipped to the page.
            if (!covered && (spanC > 1 || spanR > 1) && col < Page::MaxCols && row < Page::MaxRows)
                page.addMergedRange(QRect(QPoint(col, row), QPoint(std::min(col + spanC - 1, Page::MaxCols - 1),
                                                                  std::min(row + spanR - 1, Page::MaxRows - 1))));
            Cell c;
            bool textCut = false;
            const Xf &xf = xfOf(styleName);
            c.style = xf.style;
            // A cell with no value type, or a string type, shows its text. If that text is empty,
            // the cell is Empty.
            if (type.isEmpty() || type == u"string") {
                c.text = shown;
                textCut = !shownWhole;
                c.kind = shown.isEmpty() ? CellKind::Empty : CellKind::Text;
            } else if (type == u"boolean") {
                c.kind = CellKind::Boolean;
                c.text = boolValue == u"true" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else {
                // A value that cannot be read leaves the cell its shown text.
                double v = std::nan("");
                // Dates become serial numbers counted from the book's date system, and times
                // become days. Any other type reads office:value, and a value that fails to parse
                // becomes NaN.
                if (type == u"date")
                    v = zipxml::isoDateSerial(dateValue, m_date1904);
                else if (type == u"time")
                    v = duration(timeValue);
                else if (!zipxml::parseNumber(value, v))
                    v = std::nan("");
                if (std::isfinite(v)) {
                    c.kind = CellKind::Number;
                    c.number = v;
                    // A style that cannot be converted keeps the text the file shows. Otherwise
                    // the text is formatted from the number.
                    if (!xf.convertible && !shown.isEmpty()) {
                        c.text = shown;
                        textCut = !shownWhole;
                    } else
                        c.text = xf.numberFormat.format(v, m_locale, m_date1904);
                } else {
                    c.text = shown;
                    textCut = !shownWhole;
                    c.kind = shown.isEmpty() ? CellKind::Empty : CellKind::Text;
                }
            }
            // Looked up once per reader, as the style index of the cell style named "Default".
            if (!m_defaultStyle)
                m_defaultStyle = xfOf(QStringLiteral("Default")).style;
            // An empty cell in the style of its row or column adds nothing the
            // model can show (it keeps no row or column styles).
            const bool styledBlank = c.style != 0 && c.style != *m_defaultStyle && styleName != background
                && rep <= Page::MaxCols
                && row + rowRepeat <= Page::MaxRows;
            if (c.kind != CellKind::Empty || styledBlank) {
                // A value whose repeats pass the last column is reported at the first column
                // outside the page, Page::MaxCols, shown 1-based.
                if (c.kind != CellKind::Empty && (col + rep > Page::MaxCols || row >= Page::MaxRows))
                    outside(sheet, std::max(col, std::min(col + rep - 1, Page::MaxCols)), row);
                // A styled blank only counts inside the page; the empty rest is left out.
                if (c.kind != CellKind::Empty || rowRepeat <= 1024) {
                    // A multi-column repeat gets one key, shared by all its copies. A single cell
                    // gets 0 here, and readTable may assign it a key if the row repeats.
                    const quint32 key = rep > 1 ? m_nextKey++ : 0;
                    for (int k = 0; k < rep && col + k < Page::MaxCols; ++k) {
                        Cell copy = c;
                        copy.col = quint16(col + k);
                        cells.push_back(PendingCell{col + k, std::move(copy), textCut, key});
                    }
                }
            }
            // Capped so that the column counter cannot overflow an int.
            col = int(std::min<long>(long(col) + rep, 1 << 24));
        }
    }

    // The text a cell shows: its paragraphs joined by line breaks; notes and
    // drawings inside the cell are not part of it. `whole` is false when it
    // was cut to what a cell holds.
    QString cellText(XmlPart &x, bool &whole)
    {
        // Depth 1 is the cell element itself. Paragraphs are its direct children at depth 2, and
        // each one after the first starts with a line break. Characters directly inside the cell
        // element are ignored. `skip` holds the depth of an annotation or drawing element whose
        // whole subtree is left out.
        QString out;
        whole = true;
        int depth = 1, paragraphs = 0, skip = 0;
        while (depth > 0) {
            const auto t = x.next();
            if (t == zipxml::Token::EndDocument)
                break;
            if (t == zipxml::Token::StartElement) {
                ++depth;
                if (skip)
                    continue;
                const QStringView n = x.tag();
                if (n == u"annotation" || x.namespaceUri().contains(u":drawing:")) {
                    skip = depth;
                } else if (n == u"p" && depth == 2) {
                    if (paragraphs++)
                        whole = zipxml::appendCapped(out, u"\n") && whole;
                } else if (n == u"s") {
                    // text:s stands for `c` spaces (1 when c is missing). They are added up to the
                    // room left below zipxml::MaxCellText, and any that do not fit mark the text
                    // as cut.
                    const int c = repeat(x, "c");
                    const qsizetype room = zipxml::MaxCellText - out.size();
                    if (c > room)
                        whole = false;
                    if (room > 0)
                        out.append(QString(std::min<qsizetype>(c, room), u' '));
                } else if (n == u"tab") {
                    whole = zipxml::appendCapped(out, u"\t") && whole;
                } else if (n == u"line-break") {
                    whole = zipxml::appendCapped(out, u"\n") && whole;
                }
            } else if (t == zipxml::Token::EndElement) {
                if (depth == skip)
                    skip = 0;
                --depth;
            } else if (t == zipxml::Token::Characters && !skip && depth >= 2) {
                whole = zipxml::appendCapped(out, x.text()) && whole;
            }
        }
        return out;
    }

    // "PT12H30M15.5S" (possibly negative) in days.
    static double duration(const QString &v)
    {
        // Worked example: for "PT12H30M15.5S", T starts the time part. Then 12 H gives 43200 s, 30
        // M gives 1800 s and 15.5 S gives 15.5 s, so 45015.5 / 86400 ≈ 0.521 days. "P1DT6H" gives
        // 1.25 days.
        QStringView s(v);
        bool negative = false;
        if (s.startsWith(u'-')) {
            negative = true;
            s = s.mid(1);
        }
        if (!s.startsWith(u"P"))
            return std::nan("");
        s = s.mid(1);
        double days = 0, seconds = 0;
        bool time = false;
        qsizetype start = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const QChar c = s[i];
            if (c == u'T') {
                time = true;
                start = i + 1;
                continue;
            }
            // Digits and dots gather into the number that the next unit letter closes.
            if (c.isDigit() || c == u'.')
                continue;
            bool ok = false;
            const double n = s.mid(start, i - start).toDouble(&ok);
            if (!ok)
                return std::nan("");
            if (!time && c == u'D')
                days += n;
            else if (time && c == u'H')
                seconds += n * 3600;
            else if (time && c == u'M')
                seconds += n * 60;
            else if (time && c == u'S')
                seconds += n;
            else
                return std::nan("");
            start = i + 1;
        }
        const double d = days + seconds / 86400.0;
        return negative ? -d : d;
    }

    Package &m_pkg;
    Workbook &m_book;
    QLocale m_locale;
    // The default null date, used unless the file names another.
    QDate m_nullDate{1899, 12, 30};
    bool m_date1904 = false;
    // Keyed "family/name". The table-cell default style has the empty name.
    QHash<QString, StyleDef> m_styles; // "family/name"
    QHash<QString, DataStyle> m_dataStyles;
    // Resolved styles per cell style name. m_lastXf points into this hash, so it must be reset
    // whenever an entry is inserted.
    QHash<QString, Xf> m_xfs;
    QHash<QString, XlsFormat::NumberFormat> m_parsedFormats;
    const Xf *m_lastXf = nullptr;
    QString m_lastXfName;
    CellAttrs m_cellAttrs;
    QString m_activeTable;
    QHash<QString, QPoint> m_cursor;
    bool m_elapsedHours = false;
    // Counts the extra cell copies from repeated rows over the whole file.
    qint64 m_repeatedCells = 0;
    // Copies share their text, so each costs a cell's few bytes and the time
    // to place it: two full pages of 65,536 x 256.
    static constexpr qint64 MaxRepeatedCells = qint64(1) << 25;
    quint32 m_nextKey = 1; // the next key of a repeated cell's shared text, per page
    // Unset until the first cell needs it.
    std::optional<quint32> m_defaultStyle;
};

void read(const QString &path, const QByteArray *data, Workbook &book)
{
    // The Package reports its own errors through fail, so they are thrown as unreadable-file
    // errors.
    Package pkg(path, data, [](const QString &why) { fail(why); });
    zipxml::requireZip(pkg, path, data);
    Reader(pkg, book).run();
}

} // namespace

// Reads from the file at `path`; no byte buffer is given.
void OdsReader::readFile(const QString &path, Workbook &book) { read(path, nullptr, book); }

// Reads from bytes in memory; the path is left empty.
void OdsReader::readBytes(const QByteArray &data, Workbook &book) { read(QString(), &data, book); }
