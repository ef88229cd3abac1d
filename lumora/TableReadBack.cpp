/*
 * Turns a C or Pascal byte table given as text into entries that carry their value and source
 * line, then reads each output code back into the segments it lights and the symbol they form.
 * ParseCodeTable blanks comments, finds the list after "=" or at an opening bracket, splits it at
 * commas and converts each item with literalValue. ReadBackRows runs every entry through
 * PinCodeToSegm and SymbolOfSegments once PinsToSegmCheck accepts the pin-out. Blanking keeps
 * every offset and line break, so error messages give lines of the text as the user wrote it.
 */
#include "lumora/TableReadBack.h"

#include "lumora/Bits.h"
#include "lumora/Symbols.h"

#include <QRegularExpression>

namespace lumora {

namespace {

enum class Shape { C, Pascal };

// Comments turned into blanks, line breaks kept, so that offsets and line
// numbers stay those of the text. Pascal's {..} comments only when asked:
// in C a brace opens the table.
QString blankComments(const QString &text, bool pascalBraces, QString &error, int firstLine = 1)
{
    QString t = text;
    const qsizetype n = t.size();
    auto blank = [&t](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i)
            if (t[i] != QLatin1Char('\n'))
                t[i] = QLatin1Char(' ');
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = t[i];
        const QChar next = i + 1 < n ? t[i + 1] : QChar();
        QString close;
        if (c == u'/' && next == u'/') {
            qsizetype end = t.indexOf(QLatin1Char('\n'), i);
            if (end < 0)
                end = n;
            blank(i, end);
            // i lands on the newline and the loop's ++i steps past it, so the newline itself
            // stays.
            i = end;
            continue;
        }
        if (c == u'/' && next == u'*')
            close = QStringLiteral("*/");
        else if (c == u'(' && next == u'*')
            close = QStringLiteral("*)");
        else if (pascalBraces && c == u'{')
            close = QStringLiteral("}");
        if (close.isEmpty())
            continue;
        const qsizetype end = t.indexOf(close, i + (close.size() == 1 ? 1 : 2));
        if (end < 0) {
            // Lines are counted in the unblanked text and shifted by firstLine, so a body blanked
            // on its own still reports lines of the whole text.
            error = QStringLiteral("A comment that starts on line %1 is not closed")
                        .arg(text.left(i).count(QLatin1Char('\n')) + firstLine);
            return {};
        }
        blank(i, end + close.size());
        // i is left on the closer's last character; ++i then resumes just after it.
        i = end + close.size() - 1;
    }
    return t;
}

std::optional<quint8> literalValue(const QString &item, Shape shape)
{
    // Suffixes u, l, ul, ll and lu are allowed. A lone "0" matches the octal group, and "08"
    // matches nothing. Example: "0x1Fu" captures "1F" in group 1, which base 16 turns into 31.
    static const QRegularExpression cForm(
        QStringLiteral("^(?:0[xX]([0-9A-Fa-f]+)|0[bB]([01]+)|(0[0-7]*)|([1-9][0-9]*))(?:[uU]?[lL]{0,2}|[lL]{1,2}[uU])$"));
    static const QRegularExpression pascalForm(QStringLiteral("^(?:\\$([0-9A-Fa-f]+)|%([01]+)|&([0-7]+)|([0-9]+))$"));
    const QRegularExpressionMatch m = (shape == Shape::C ? cForm : pascalForm).match(item);
    if (!m.hasMatch())
        return std::nullopt;
    // Capture 1 hexadecimal, 2 binary, 3 octal, 4 decimal.
    const int bases[] = {16, 2, 8, 10};
    for (int g = 1; g <= 4; ++g) {
        const QString digits = m.captured(g);
        if (digits.isEmpty())
            continue;
        bool ok = false;
        const qulonglong v = digits.toULongLong(&ok, bases[g - 1]);
        // Values above 255 are refused, as is anything toULongLong cannot hold: "256" gives
        // nullopt.
        if (!ok || v > 0xFF)
            return std::nullopt;
        return quint8(v);
    }
    return std::nullopt;
}

} // namespace

ParsedTable ParseCodeTable(const QString &text)
{
    ParsedTable result;
    auto fail = [&result](const QString &why) {
        result.entries.clear();
        result.error = why;
        return result;
    };
    auto lineAt = [&text](qsizetype pos) { return int(text.left(pos).count(QLatin1Char('\n'))) + 1; };

    // This first pass keeps braces, because in C a brace opens the table rather than a comment.
    QString clean = blankComments(text, false, result.error);
    if (!result.error.isEmpty())
        return fail(result.error);

    // Where the list starts: after "=" and its bracket, or at a bracket that
    // opens the text, or at the start of a bare list.
    qsizetype start = 0;
    // The first "=" left after blanking marks a declaration. Without one, the list is either
    // bracketed at the very start or bare from offset 0.
    qsizetype from = clean.indexOf(QLatin1Char('='));
    const bool declared = from >= 0;
    from = declared ? from + 1 : 0;
    while (from < clean.size() && clean[from].isSpace())
        ++from;
    Shape shape = Shape::C;
    QChar closer;
    if (from < clean.size() && (clean[from] == u'{' || clean[from] == u'(')) {
        shape = clean[from] == u'{' ? Shape::C : Shape::Pascal;
        closer = shape == Shape::C ? QLatin1Char('}') : QLatin1Char(')');
        start = from + 1;
    } else if (declared) {
        return fail(QStringLiteral("Line %1: the table after \"=\" starts with neither \"{\" nor \"(\"").arg(lineAt(from)));
    }
    if (shape == Shape::Pascal) {
        // Brace comments may stand between Pascal entries.
        const QString body = blankComments(text.mid(start), true, result.error, lineAt(start));
        if (!result.error.isEmpty())
            return fail(result.error);
        clean = clean.left(start) + body;
    }
    qsizetype end = clean.size();
    if (!closer.isNull()) {
        // The first closer after the opener ends the table. A bare list runs to the end of the
        // text.
        end = clean.indexOf(closer, start);
        if (end < 0)
            return fail(QStringLiteral("The table has no closing \"%1\"").arg(closer));
    }

    qsizetype itemStart = start;
    // i also takes the value end, so the last item is cut there even with no comma after it.
    for (qsizetype i = start; i <= end; ++i) {
        if (i < end && clean[i] != u',')
            continue;
        const QString raw = clean.mid(itemStart, i - itemStart);
        const QString item = raw.trimmed();
        qsizetype lead = 0;
        while (lead < raw.size() && raw[lead].isSpace())
            ++lead;
        // at is the item's first non-space character, so an entry is reported on its own line even
        // when its comma sits on an earlier one.
        const qsizetype at = itemStart + lead;
        itemStart = i + 1;
        if (item.isEmpty()) {
            // A comma after the last entry is allowed, as C allows it.
            if (i == end)
                break;
            return fail(QStringLiteral("Line %1: an entry is missing before a comma").arg(lineAt(i)));
        }
        const std::optional<quint8> v = literalValue(item, shape);
        if (!v)
            return fail(QStringLiteral("Line %1: \"%2\" is not a byte value in %3")
                            .arg(lineAt(at))
                            .arg(item, shape == Shape::C ? QStringLiteral("C") : QStringLiteral("Pascal")));
        result.entries.append({item, *v, lineAt(at)});
    }
    if (result.entries.isEmpty())
        return fail(QStringLiteral("The text holds no table entries"));
    return result;
}

// Bit k of the result is set when output bit pins[k] is on. Example: with pins 0..7 in order and
// neither flag set, code 0x06 reads back as segments 0x06.
quint8 PinCodeToSegm(const PinOut &pinOut, quint8 code)
{
    // SegmToPinCode backwards: undo the inversion, then the bit order, then
    // find the segment behind each output bit.
    if (pinOut.inverse)
        code ^= 0xFF;
    if (pinOut.reverse)
        code = ReverseBits(code);
    quint8 segments = 0;
    for (int k = 0; k < 8; ++k)
        if (code & BitMask(pinOut.pins[k]))
            segments |= quint8(1u << k);
    return segments;
}

QString SymbolOfSegments(quint8 segments)
{
    // Bit 7 is the point and the low seven bits the figure. Example: 0x86 is figure 0x06 plus ".".
    // A figure that no SymbolEntries pattern matches gives an empty string.
    const bool point = segments & 0x80;
    const quint8 figure = segments & 0x7F;
    if (figure == 0)
        return point ? QStringLiteral(".") : QStringLiteral("blank");
    for (const SymbolEntry &e : SymbolEntries())
        if (e.pattern == figure)
            return QString::fromUtf8(e.caption).trimmed() + (point ? QStringLiteral(".") : QString());
    return QString();
}

std::optional<QList<ReadBackRow>> ReadBackRows(const PinOut &pinOut, const QList<TableEntry> &entries)
{
    // A pin-out that PinsToSegmCheck refuses yields nullopt before any entry is read.
    if (!PinsToSegmCheck(pinOut))
        return std::nullopt;
    QList<ReadBackRow> rows;
    rows.reserve(entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const quint8 segments = PinCodeToSegm(pinOut, entries[i].code);
        QString symbol = SymbolOfSegments(segments);
        if (symbol.isEmpty())
            symbol = QString::fromLatin1(NoSymbolText);
        rows.append({i, entries[i].text, segments, symbol});
    }
    return rows;
}

} // namespace lumora
