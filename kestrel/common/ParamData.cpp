/*
 * Text helpers behind the parameter values: splitting at a separator, trimming, and integer and
 * float conversion with fixed rules. ParseParamValue reads a cell value into TParamData's min,
 * typical and max values and their usage flags. It picks one form — a "..." range, a ";" list, a
 * "+/-" tolerance, a ">", "~", "<" or "+" prefix, or a plain number — and hands each number to
 * ParseNumber, which calls TextToFloat. TextToFloat checks the text by hand and feeds an ASCII
 * buffer to strtod_l in the C locale, so only the given decimal separator (by default the
 * locale's) is accepted.
 */
#include "common/ParamData.h"

#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

void SplitStringViews(QStringView S, QStringView Sep, std::vector<QStringView> &Parts)
{
    Parts.clear();
    // With no separator the whole text is one part; otherwise k separators give k+1 parts, empty
    // ones kept: "a||b" gives "a", "", "b", and "" gives one empty part. The views point into S,
    // so S must outlive Parts.
    if (Sep.isEmpty()) {
        Parts.push_back(S);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = S.indexOf(Sep, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        Parts.push_back(S.mid(from, at - from));
        // The search resumes after the whole separator, so matches never overlap: "...." split at
        // "..." gives "" and ".".
        from = at + Sep.size();
    }
    Parts.push_back(S.mid(from));
}

TStringArray SplitString(const QString &S, const QString &Sep)
{
    std::vector<QStringView> parts;
    SplitStringViews(S, Sep, parts);
    TStringArray result;
    result.reserve(qsizetype(parts.size()));
    for (QStringView p : parts)
        result << p.toString();
    return result;
}

// Besides whitespace, control characters are trimmed as well, so a stray tab or NUL at either end
// disappears.
static bool isTrimmed(QChar c)
{
    // ASCII: the blanks and controls are exactly 0..32 and 127.
    if (c.unicode() < 0x80)
        return c.unicode() <= 0x20 || c.unicode() == 0x7F;
    return c.isSpace() || c.category() == QChar::Other_Control;
}

QStringView TrimView(QStringView S)
{
    qsizetype begin = 0, end = S.size();
    while (begin < end && isTrimmed(S[begin]))
        ++begin;
    while (end > begin && isTrimmed(S[end - 1]))
        --end;
    return S.mid(begin, end - begin);
}

QString TrimText(const QString &S)
{
    const QStringView t = TrimView(S);
    // When nothing is trimmed S itself is returned rather than a new string.
    return t.size() == S.size() ? S : t.toString();
}

static int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int v = -1;
    if (u >= '0' && u <= '9')
        v = u - '0';
    else if (u >= 'a' && u <= 'f')
        v = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        v = u - 'A' + 10;
    // A digit not below the base is rejected, so 'a' is refused in base 10.
    return v < base ? v : -1;
}

bool TryStrToInt(const QString &S, std::int32_t &Value)
{
    Value = 0;
    const qsizetype n = S.size();
    qsizetype i = 0;
    // Only leading spaces are skipped; a trailing space is not a digit and fails the whole text,
    // so " 5" reads 5 and "5 " fails.
    while (i < n && S[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (S[i] == u'+' || S[i] == u'-')) {
        negative = S[i] == u'-';
        ++i;
    }
    int base = 10;
    // Hex is marked by "$", a bare "x"/"X" or "0x", after any sign: "-$10" reads -16.
    if (i < n && S[i] == u'$') {
        base = 16;
        ++i;
    } else if (i < n && (S[i] == u'x' || S[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // A negative value may reach 2^31 so that "-2147483648" fits; positive ones stop at
    // 2147483647.
    const std::int64_t limit = negative ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t value = 0;
    const qsizetype firstDigit = i;
    for (; i < n; ++i) {
        const int d = digitValue(S[i], base);
        if (d < 0)
            return false;
        value = value * base + d;
        // Stops at the first digit too many, so a thousand digits cost nothing.
        if (value > limit)
            return false;
    }
    // No digits at all fails: "", "-" and "$" are all rejected.
    if (i == firstDigit)
        return false;
    // On every failure Value stays at the 0 set at the start, which is what StrToIntDef0 returns.
    Value = std::int32_t(negative ? -value : value);
    return true;
}

std::int32_t StrToIntDef0(const QString &S)
{
    std::int32_t value = 0;
    return TryStrToInt(S, value) ? value : 0;
}

bool TextToBool(const QString &S)
{
    if (S.isEmpty())
        return false;
    // Comparison is case-insensitive but whole-text: "NO" is false, while " no", "false" or any
    // other non-empty text is true.
    for (const char16_t *word : {u"0", u"нет", u"no", u"off"})
        if (S.compare(QString::fromUtf16(word), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

// The separator comes from the default QLocale, so the overloads without one accept what that
// locale writes.
QString RegionalDecimalSeparator() { return QLocale().decimalPoint(); }

static locale_t cLocale()
{
    // Made on first use and kept for the process; strtod_l then ignores the process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

static bool isAsciiDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

bool TextToFloat(const QString &S, double &Value, const QString &DecimalSeparator)
{
    // Checked here by hand, then handed to the C conversion in a fixed form,
    // so that neither the process locale nor Qt's leniency (group
    // separators, "inf") changes what is accepted.
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n && S[i] == u' ')
        ++i;
    std::string buf;
    // A "+" is dropped and a "-" kept, so at most one sign goes into the buffer.
    if (i < n && (S[i] == u'+' || S[i] == u'-')) {
        if (S[i] == u'-')
            buf += '-';
        ++i;
    }
    qsizetype digits = 0;
    for (; i < n && isAsciiDigit(S[i]); ++i, ++digits)
        buf += char(S[i].unicode());
    // digits counts both sides of the separator: with "." as the separator, ".5" and "5." convert,
    // while "." alone fails below.
    if (!DecimalSeparator.isEmpty() && QStringView(S).sliced(i).startsWith(DecimalSeparator)) {
        buf += '.';
        i += DecimalSeparator.size();
        for (; i < n && isAsciiDigit(S[i]); ++i, ++digits)
            buf += char(S[i].unicode());
    }
    if (digits == 0)
        return false;
    if (i < n && (S[i] == u'e' || S[i] == u'E')) {
        ++i;
        char sign = '+';
        if (i < n && (S[i] == u'+' || S[i] == u'-')) {
            sign = char(S[i].unicode());
            ++i;
        }
        // Saturated: no text is long enough for a larger exponent to be
        // brought back into range by its mantissa.
        long exponent = 0;
        const qsizetype first = i;
        // Each step is capped at 999999999, so "1e99999999999" saturates instead of overflowing.
        for (; i < n && isAsciiDigit(S[i]); ++i)
            exponent = std::min(exponent * 10 + (S[i].unicode() - '0'), 999999999L);
        if (i == first)
            return false;
        buf += 'e';
        buf += sign;
        buf += std::to_string(exponent);
    }
    // Trailing spaces are allowed; anything else left over fails, for example "1,5" when the
    // separator is ".".
    while (i < n && S[i] == u' ')
        ++i;
    if (i != n)
        return false;

    errno = 0;
    char *end = nullptr;
    // The end check catches strtod_l taking only part of the buffer; non-finite results are
    // refused as well.
    const double v = strtod_l(buf.c_str(), &end, cLocale());
    if (end != buf.c_str() + buf.size() || !std::isfinite(v))
        return false;
    // Too large does not convert; too small comes back as (nearly) zero.
    if (errno == ERANGE && std::fabs(v) > 1.0)
        return false;
    Value = v;
    return true;
}

bool TextToFloat(const QString &S, double &Value) { return TextToFloat(S, Value, RegionalDecimalSeparator()); }

bool ParseNumber(const QString &Token, double &Dest, TParamData &Data, const QString &DecimalSeparator)
{
    Dest = 0;
    // A blank token fails with Dest left at 0.
    if (TrimText(Token).isEmpty())
        return false;
    double v = 0;
    // "+/-0.5" gives 0.5, marks the value as a tolerance and clears the prefix flag.
    if (Token.startsWith(u"+/-")) {
        if (!TextToFloat(Token.mid(3), v, DecimalSeparator))
            return false;
        Dest = v;
        Data.UsageABSVal = true;
        Data.UsageValTypePrefix = false;
        return true;
    }
    if (!TextToFloat(Token.startsWith(u'+') ? Token.mid(1) : Token, v, DecimalSeparator))
        return false;
    Dest = v;
    return true;
}

bool ParseNumber(const QString &Token, double &Dest, TParamData &Data)
{
    return ParseNumber(Token, Dest, Data, RegionalDecimalSeparator());
}

bool ParseParamValue(const QString &Text, TParamData &Data, const QString &DecimalSeparator)
{
    // Data may hold an earlier value, so every field is reset; on failure the flags show only what
    // was marked before the error.
    Data.MinVal = Data.TypeVal = Data.MaxVal = 0;
    Data.UsageMinVal = Data.UsageTypeVal = Data.UsageMaxVal = false;
    Data.UsageSetNumVal = Data.UsageABSVal = Data.UsageValTypePrefix = false;

    const QString T = TrimText(Text);
    if (T.isEmpty())
        return false;
    const bool hasRange = T.contains(u"...");
    const bool hasList = T.contains(u';');
    const QString &sep = DecimalSeparator;

    // A range and a list in one text are refused: "1...2;3" fails.
    if (hasRange && hasList)
        return false;

    if (hasRange) {
        const TStringArray parts = SplitString(T, QStringLiteral("..."));
        // Exactly one "..." is allowed: "1...2...3" gives three parts and fails, and "...5" fails
        // on its empty first part.
        if (parts.size() != 2)
            return false;
        Data.TypeVal = 0;
        Data.UsageMinVal = true;
        Data.UsageTypeVal = false;
        Data.UsageMaxVal = true;
        return ParseNumber(TrimText(parts[0]), Data.MinVal, Data, sep)
            && ParseNumber(TrimText(parts[1]), Data.MaxVal, Data, sep);
    }

    if (hasList) {
        const TStringArray parts = SplitString(T, QStringLiteral(";"));
        Data.UsageSetNumVal = true;
        bool result = false;
        // SplitString always yields at least one part, so parts[0] exists even for ";5".
        const QString first = TrimText(parts[0]);
        if (!first.isEmpty()) {
            Data.UsageMinVal = true;
            result = ParseNumber(first, Data.MinVal, Data, sep);
        }
        // A failed element fails the value; later ones are marked, not read.
        const struct {
            bool &usage;
            double &value;
        } later[] = {{Data.UsageTypeVal, Data.TypeVal}, {Data.UsageMaxVal, Data.MaxVal}};
        // Only the second and third elements are read, as typical and max; "1;;3" gives min 1 and
        // max 3 with no typical, and a fourth element is ignored.
        for (int k = 0; k < 2 && k + 1 < parts.size(); ++k) {
            const QString part = TrimText(parts[k + 1]);
            if (part.isEmpty())
                continue;
            later[k].usage = true;
            // After a failure the later elements still get their usage flag, but their numbers are
            // not parsed.
            if (result)
                result = ParseNumber(part, later[k].value, Data, sep);
        }
        return result;
    }

    // Tested before the "+" prefix case so that "+/-0.1" is not read as "+" followed by "/-0.1".
    if (T.startsWith(u"+/-")) {
        Data.UsageTypeVal = true;
        Data.UsageABSVal = true;
        return ParseNumber(T, Data.TypeVal, Data, sep);
    }
    // T is not empty here, so T[0] exists.
    const QString rest = T.mid(1);
    switch (T[0].unicode()) {
    case u'>':
        Data.UsageMinVal = true;
        Data.UsageValTypePrefix = true;
        // ">5" sets min 5 with the prefix flag, while "+5" below sets typical 5 without it.
        return ParseNumber(rest, Data.MinVal, Data, sep);
    case u'~':
        Data.UsageTypeVal = true;
        Data.UsageValTypePrefix = true;
        return ParseNumber(rest, Data.TypeVal, Data, sep);
    case u'<':
        Data.UsageMaxVal = true;
        Data.UsageValTypePrefix = true;
        return ParseNumber(rest, Data.MaxVal, Data, sep);
    case u'+':
        Data.UsageTypeVal = true;
        return ParseNumber(rest, Data.TypeVal, Data, sep);
    default:
        break;
    }
    // With no marker the whole text is a plain number and becomes the typical value.
    double v = 0;
    if (!TextToFloat(T, v, sep))
        return false;
    Data.TypeVal = v;
    Data.UsageTypeVal = true;
    return true;
}

bool ParseParamValue(const QString &Text, TParamData &Data)
{
    return ParseParamValue(Text, Data, RegionalDecimalSeparator());
}
