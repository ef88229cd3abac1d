/*
 * Turns spreadsheet number-format codes into the text a cell shows. A code is split into ';'
 * sections, and each section is tokenized into literals, digit-placeholder runs, date letters,
 * AM/PM markers and elapsed-time fields. NumberFormat parses a code once and then formats many
 * values. formatTo takes a fast path for General and for a section that is a single digit run;
 * otherwise formatSlow picks a section by the value's sign or zero and sends it to the date,
 * fraction, multi-run or single-run path. formatDigits keeps the last parsed pattern and the
 * locale's separators per thread. The file also offers built-in BIFF8 format indices, date-format
 * detection and a closest-fraction search.
 */
#include "formats/XlsFormat.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// One built-in BIFF8 format: its index and its code.
struct Builtin {
    int index;
    const char *code;
};

// Built-in formats every BIFF8 reader knows without a FORMAT record.
const Builtin kBuiltins[] = {
    {0, "General"},
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, "\"$\"#,##0_);(\"$\"#,##0)"},
    {6, "\"$\"#,##0_);[Red](\"$\"#,##0)"},
    {7, "\"$\"#,##0.00_);(\"$\"#,##0.00)"},
    {8, "\"$\"#,##0.00_);[Red](\"$\"#,##0.00)"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/?\?"},
    {14, "m/d/yyyy"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "m/d/yyyy h:mm"},
    {37, "#,##0_);(#,##0)"},
    {38, "#,##0_);[Red](#,##0)"},
    {39, "#,##0.00_);(#,##0.00)"},
    {40, "#,##0.00_);[Red](#,##0.00)"},
    {41, "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)"},
    {42, "_(\"$\"* #,##0_);_(\"$\"* (#,##0);_(\"$\"* \"-\"_);_(@_)"},
    {43, "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)"},
    {44, "_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00);_(\"$\"* \"-\"??_);_(@_)"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
};

// Splits a code into its ';' sections, quotes and escapes respected.
QStringList sections(const QString &code)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // Every '"' toggles quoting, so a ';' inside quotes stays in its section. Outside quotes,
        // a backslash keeps itself and the next character, so an escaped ';' also stays. For
        // example, `0;"a;b"` gives `0` and `"a;b"`.
        if (c == u'"')
            quoted = !quoted;
        if (!quoted && c == u'\\' && i + 1 < code.size()) {
            cur += c;
            cur += code[++i];
            continue;
        }
        if (!quoted && c == u';') {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last section is always added. An empty code therefore gives one empty section, and a
    // trailing ';' gives an empty last section.
    out << cur;
    return out;
}

// One piece of a parsed section: literal text or a format token.
struct Token {
    // Literal holds shown text, Digits a run of placeholders, Date a run of one date letter, AmPm
    // a 12-hour marker, and Elapsed a bracketed [h], [mm] or [ss] field.
    enum Kind { Literal, Digits, Date, AmPm, Elapsed } kind;
    QString text;
};

bool isDateLetter(QChar c)
{
    const QChar l = c.toLower();
    return l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's';
}

// Tokenizes one section. Number placeholders are gathered into Digits tokens
// (one run each); date letters into Date tokens.
QList<Token> tokenize(const QString &s, QString *currency)
{
    QList<Token> toks;
    // Adjacent literals merge into one token. A "/" therefore stands alone only between two Digits
    // tokens, which is how formatSlow finds fractions.
    auto addLit = [&](const QString &t) {
        if (!toks.isEmpty() && toks.back().kind == Token::Literal)
            toks.back().text += t;
        else
            toks.append({Token::Literal, t});
    };
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // Quoted text becomes a literal without its quotes. An unclosed quote takes the rest of
        // the section.
        if (c == u'"') {
            const int end = s.indexOf(u'"', i + 1);
            addLit(s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1));
            i = end < 0 ? s.size() : end;
        } else if (c == u'\\') {
            if (i + 1 < s.size())
                addLit(QString(s[++i]));
        } else if (c == u'_') {
            // '_' skips the character after it and shows one space. For example, "_)" shows " ".
            ++i;
            addLit(QStringLiteral(" "));
        } else if (c == u'*') {
            ++i; // fill character: nothing to show in a text
        } else if (c == u'[') {
            const int end = s.indexOf(u']', i + 1);
            const QString inner = s.mid(i + 1, (end < 0 ? s.size() : end) - i - 1);
            i = end < 0 ? s.size() : end;
            const QString low = inner.toLower();
            // Bracketed h, hh, m, mm, s or ss are elapsed fields. "[$sym-code]" shows the text
            // between '$' and '-' and reports it as the currency. Any other bracket adds nothing.
            if (low == u"h" || low == u"hh" || low == u"m" || low == u"mm" || low == u"s" || low == u"ss") {
                toks.append({Token::Elapsed, low});
            } else if (inner.startsWith(u'$')) {
                const int dash = inner.indexOf(u'-');
                const QString sym = inner.mid(1, dash < 0 ? -1 : dash - 1);
                if (!sym.isEmpty()) {
                    addLit(sym);
                    if (currency)
                        *currency = sym;
                }
            }
            // colours and conditions show nothing
        } else if (s.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            toks.append({Token::AmPm, QStringLiteral("AM/PM")});
            i += 4;
        } else if (s.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            toks.append({Token::AmPm, QStringLiteral("A/P")});
            i += 2;
        } else if (isDateLetter(c)) {
            // One token covers a run of the same letter in either case, stored in lowercase. For
            // example, "YYYY" gives "yyyy", while "hh:mm" gives two tokens split by a literal.
            int j = i;
            while (j < s.size() && s[j].toLower() == c.toLower())
                ++j;
            toks.append({Token::Date, s.mid(i, j - i).toLower()});
            i = j - 1;
        } else if (c == u'0' || c == u'#' || c == u'?' || c == u'.' || c == u',' || c == u'%'
                   || ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-'))) {
            // Gathers a run of 0 # ? . , % and E+/E-. Any 'e' is stored as 'E', which
            // DigitsPattern looks for.
            QString run;
            int j = i;
            while (j < s.size()) {
                const QChar d = s[j];
                if (d == u'0' || d == u'#' || d == u'?' || d == u'.' || d == u',' || d == u'%') {
                    run += d;
                    ++j;
                } else if ((d == u'E' || d == u'e') && j + 1 < s.size() && (s[j + 1] == u'+' || s[j + 1] == u'-')) {
                    run += u'E';
                    run += s[j + 1];
                    j += 2;
                } else {
                    break;
                }
            }
            // A lone '.', ',' or '%' without any digit placeholder is text.
            bool hasDigit = false;
            for (QChar d : run)
                hasDigit = hasDigit || d == u'0' || d == u'#' || d == u'?';
            // A run without placeholders joins the previous Digits token when nothing in between
            // added a token, as with a colour or a '*' fill. For example, "0[Red]%" gives one
            // Digits run "0%".
            if (!hasDigit && !toks.isEmpty() && toks.back().kind == Token::Digits) {
                toks.back().text += run;
            } else if (!hasDigit) {
                // A lone "%" stays a Digits token so that it still multiplies the value by 100. A
                // lone "." or "," becomes text.
                if (run == u"%") {
                    toks.append({Token::Digits, run});
                } else {
                    addLit(run);
                }
            } else {
                toks.append({Token::Digits, run});
            }
            i = j - 1;
        } else if (c == u'/' && !toks.isEmpty() && toks.back().kind == Token::Digits && i + 1 < s.size()
                   && s[i + 1] >= u'1' && s[i + 1] <= u'9') {
            // A fixed denominator ("# ?/16"): its digits are no placeholders.
            int j = i + 1;
            // "# ?/16" gives a literal "/" followed by Digits "16". formatSlow tells a fixed
            // denominator from placeholders because its first character is 1 to 9.
            while (j < s.size() && s[j] >= u'0' && s[j] <= u'9')
                ++j;
            addLit(QStringLiteral("/"));
            toks.append({Token::Digits, s.mid(i + 1, j - i - 1)});
            i = j - 1;
        } else if (c == u'@') {
            // '@' is kept as text so that a section holding only "@" can be recognised as showing
            // the value in General.
            addLit(QStringLiteral("@"));
        } else {
            addLit(QString(c));
        }
    }
    return toks;
}

} // namespace

namespace XlsFormat {

// The fraction n/d closest to x (0 <= x <= 1) with 1 <= d <= maxDen, the
// smallest d on a tie: walked along the continued fraction of x, so its
// time grows with the number of digits of maxDen, not with maxDen.
void closestFraction(double x, qint64 maxDen, qint64 &n, qint64 &d)
{
    n = 0;
    d = 1;
    // Zero, a negative value, NaN or maxDen < 1 give 0/1. Any x of 1 or more gives 1/1.
    if (!(x > 0) || maxDen < 1)
        return;
    if (x >= 1) {
        n = 1;
        return;
    }
    // Convergents p0/q0 (older) and p1/q1 (latest) of x's continued fraction.
    qint64 p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double r = x;
    // At most 64 terms are taken.
    for (int step = 0; step < 64; ++step) {
        const double a = std::floor(r);
        // Past the bound anyway; kept small so that nothing overflows.
        const qint64 ai = a > double(maxDen) ? maxDen + 1 : qint64(a);
        const qint64 p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        // For example, x = 0.333 with maxDen 9 gives convergents 0/1 and then 1/3. The next term
        // is capped at 10, giving 10/31, which is past the bound. k = (9-1)/3 = 2 then tries 2/7,
        // which is farther from x, so 1/3 stays.
        if (q2 > maxDen) {
            // The best of the fractions between the last two convergents
            // that the bound allows.
            const qint64 k = (maxDen - q0) / q1;
            // The fraction uses the largest k whose denominator still fits maxDen.
            const qint64 ps = k * p1 + p0, qs = k * q1 + q0;
            const double e1 = std::fabs(x - double(p1) / double(q1));
            const double es = std::fabs(x - double(ps) / double(qs));
            // Errors within 1e-12 count as a tie, and the tie goes to the smaller denominator.
            if (qs >= 1 && (es < e1 - 1e-12 || (std::fabs(es - e1) <= 1e-12 && qs < q1))) {
                p1 = ps;
                q1 = qs;
            }
            break;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        const double f = r - a;
        // Stops once the remainder is negligible or the latest convergent already equals x.
        if (f < 1e-12 || std::fabs(x - double(p1) / double(q1)) < 1e-15)
            break;
        r = 1 / f;
    }
    n = p1;
    d = q1;
}

} // namespace XlsFormat

namespace {

// Characters of one shown number, gathered without a heap allocation for
// the usual lengths.
using Chars = QVarLengthArray<char16_t, 128>;

void appendTo(Chars &out, QStringView s) { out.append(reinterpret_cast<const char16_t *>(s.utf16()), s.size()); }

// Appends `pad` zeros and then `digits`, with `sep` between groups of three.
void appendGrouped(Chars &out, qsizetype pad, QStringView digits, QStringView sep)
{
    // For example, pad 0 with "1234567" and sep "," gives "1,234,567". A separator goes before
    // each position whose count of remaining digits is a multiple of three.
    const qsizetype n = pad + digits.size();
    for (qsizetype k = 0; k < n; ++k) {
        if (k > 0 && (n - k) % 3 == 0)
            appendTo(out, sep);
        out.append(k < pad ? u'0' : digits[k - pad].unicode());
    }
}

// Formats |value| through the digit placeholders of `pattern` (all Digits
// tokens of the section joined).
// The parts of a digits pattern; parsed once per pattern, not per value.
struct DigitsPattern {
    int percents = 0;
    QString expo;
    int thousands = 0; // trailing commas: each divides by 1000
    // dot is the index of '.' in the mantissa, or -1 when there is none. minInt is the number of
    // '0's before it, and minFrac is one past the last '0' after it. For example, "#,##0.0#" gives
    // intPat "##0", minInt 1, grouping true, fracPat "0#", maxFrac 2 and minFrac 1.
    int dot = -1;
    QString intPat, fracPat;
    bool grouping = false;
    int minInt = 0, maxFrac = 0, minFrac = 0;

    explicit DigitsPattern(QString pattern)
    {
        percents = int(pattern.count(u'%'));
        pattern.remove(u'%');
        QString mant = pattern;
        const int e = int(pattern.indexOf(u'E'));
        if (e >= 0) {
            mant = pattern.left(e);
            expo = pattern.mid(e + 1); // sign then digits
        }
        // Trailing commas scale the value only when there is no exponent. For example, "#,##0,"
        // shows 1234567 as "1,235".
        while (mant.endsWith(u',') && expo.isEmpty()) {
            mant.chop(1);
            ++thousands;
        }
        dot = int(mant.indexOf(u'.'));
        intPat = dot < 0 ? mant : mant.left(dot);
        // Commas after the point show nothing, so they are dropped.
        fracPat = dot < 0 ? QString() : mant.mid(dot + 1).remove(u',');
        grouping = intPat.contains(u',');
        intPat.remove(u',');
        minInt = int(intPat.count(u'0'));
        maxFrac = int(fracPat.size());
        for (int k = 0; k < fracPat.size(); ++k)
            if (fracPat[k] == u'0')
                minFrac = k + 1;
    }
};

// Sets `result` (whose room is kept) to |value| through the digit
// placeholders of `pattern`.
void formatDigits(double value, const QString &pattern, const QLocale &loc, QString &result)
{
    // A file's numbers mostly share one or two patterns.
    thread_local QString lastPattern;
    thread_local std::optional<DigitsPattern> last;
    // The pattern is parsed again only when it differs from the previous call on this thread.
    if (!last || pattern != lastPattern) {
        last.emplace(pattern);
        lastPattern = pattern;
    }
    const DigitsPattern &dp = *last;
    // Percent signs and trailing commas scale the value before anything is printed.
    for (int p = 0; p < dp.percents; ++p)
        value *= 100;
    for (int t = 0; t < dp.thousands; ++t)
        value /= 1000;
    const QString &expo = dp.expo;
    const int dot = dp.dot;
    const QString &intPat = dp.intPat;
    const QString &fracPat = dp.fracPat;
    const bool grouping = dp.grouping;
    const int minInt = dp.minInt, maxFrac = dp.maxFrac, minFrac = dp.minFrac;
    const int percents = dp.percents;

    int exponent = 0;
    if (!expo.isEmpty()) {
        if (value != 0) {
            // An integer part of several placeholders starting with '#' sets engineering steps.
            // For example, "##0.0E+0" gives step 3, and 12345 has exponent 4, which rounds down to
            // 3 and shows "12.3E+3". With step 1, the exponent leaves room for every integer
            // placeholder.
            const int step = std::max<int>(1, int(intPat.size()) > 1 && intPat.startsWith(u'#') ? int(intPat.size()) : 1);
            exponent = int(std::floor(std::log10(value)));
            if (step > 1)
                exponent = int(std::floor(double(exponent) / step)) * step;
            else
                exponent -= std::max(0, int(intPat.size()) - 1);
            value /= std::pow(10.0, exponent);
            // Rounding may carry into one more digit.
            const double rounded = std::round(value * std::pow(10.0, maxFrac)) / std::pow(10.0, maxFrac);
            // For example, "0.00E+00" with 9.999 rounds to 10.00, so the value becomes 0.9999 and
            // the exponent 1, and it shows "1.00E+01".
            if (step == 1 && rounded >= std::pow(10.0, std::max<int>(1, int(intPat.size())))) {
                value /= 10;
                ++exponent;
            }
        }
    }

    // Built on views of the one printed number, into one string.
    const QString digits = QString::number(value, 'f', maxFrac);
    // The value is printed once with maxFrac decimals and then split into views at the '.'.
    QStringView ip = digits, fp;
    const qsizetype d = digits.indexOf(u'.');
    if (d >= 0) {
        ip = QStringView(digits).left(d);
        fp = QStringView(digits).mid(d + 1);
    }
    // Fraction zeros beyond minFrac are dropped. For example, "0.0#" shows 1.5 as "1.5", not
    // "1.50".
    while (fp.size() > minFrac && fp.endsWith(u'0'))
        fp.chop(1);
    // With no '0' before the point, a zero integer part disappears. For example, "#.00" shows 0.5
    // as ".50".
    if (ip == u"0" && minInt == 0)
        ip = QStringView();
    // Leading zeros make up the required integer digits. For example, "000" shows 7 as "007".
    const qsizetype pad = std::max<qsizetype>(0, minInt - ip.size());
    thread_local QLocale separatorsLocale;
    thread_local QString point = separatorsLocale.decimalPoint(), group = separatorsLocale.groupSeparator();
    // The decimal point and group separator are looked up again only when the locale differs from
    // the one last used on this thread.
    if (!(loc == separatorsLocale)) {
        separatorsLocale = loc;
        point = loc.decimalPoint();
        group = loc.groupSeparator();
    }

    Chars out;
    if (grouping) {
        appendGrouped(out, pad, ip, group);
    } else {
        for (qsizetype k = 0; k < pad; ++k)
            out.append(u'0');
        appendTo(out, ip);
    }
    const bool intEmpty = out.isEmpty();
    // The point is shown only with fraction digits or a '0' or '?' after it. For example, "0.#"
    // shows 3 as "3".
    if (dot >= 0 && (!fp.isEmpty() || fracPat.contains(u'0') || fracPat.contains(u'?'))) {
        appendTo(out, point);
        appendTo(out, fp);
    } else if (dot >= 0 && fp.isEmpty() && intEmpty) {
        out.append(u'0');
    }
    if (out.isEmpty() && minInt > 0)
        out.append(u'0');
    // The first character of expo is the sign rule. '+' always shows a sign, while '-' shows one
    // only for negative exponents. The digits are padded to the count of placeholders after the
    // sign.
    if (!expo.isEmpty()) {
        const QChar sign = expo[0];
        const int expDigits = std::max<int>(1, int(expo.size()) - 1);
        QString ed = QString::number(std::abs(exponent)).rightJustified(expDigits, u'0');
        out.append(u'E');
        if (exponent < 0)
            out.append(u'-');
        else if (sign == u'+')
            out.append(u'+');
        appendTo(out, ed);
    }
    for (int p = 0; p < percents; ++p)
        out.append(u'%');
    // Resizing to 0 keeps the caller's capacity for the next value.
    result.resize(0);
    result.append(QStringView(out.constData(), out.size()));
}

QString formatDate(double value, const QList<Token> &toks, const QLocale &loc, bool date1904)
{
    // Time to the millisecond, days from the serial.
    double days = std::floor(value);
    double frac = value - days;
    // The time of day is rounded to whole milliseconds. A value just under the next day rolls over
    // into it.
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    if (ms >= 86400000) {
        ms -= 86400000;
        days += 1;
    }
    QDate date;
    // In the 1900 system, serials from 61 count from 30 Dec 1899, and serials 1 to 60 count from
    // 31 Dec 1899. Serials 60 and 61 therefore both land on 1 Mar 1900, and 1 gives 1 Jan 1900.
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(qint64(days));
    } else if (days >= 61) {
        date = QDate(1899, 12, 30).addDays(qint64(days));
    } else if (days >= 1) {
        date = QDate(1899, 12, 31).addDays(qint64(days)); // before the phantom 29 Feb 1900
    } else {
        date = QDate(1899, 12, 31); // 0 shows as 0 Jan 1900 in spreadsheets; nearest real day
    }
    // Serial 60 is the spreadsheet day 29 Feb 1900. Its day and month are drawn as 29 and 2 while
    // the year comes from the 1 Mar date.
    const bool phantom = !date1904 && days == 60;

    bool hasAmPm = false;
    for (const Token &t : toks)
        hasAmPm = hasAmPm || t.kind == Token::AmPm;

    // A ".0", ".00" or ".000" run after seconds sets the shown precision of the seconds. The time
    // is rounded to that precision before being split into hours, minutes and seconds.
    int fracDigits = 0;
    for (int i = 0; i < toks.size(); ++i)
        if (toks[i].kind == Token::Digits && toks[i].text.startsWith(u'.'))
            fracDigits = std::max<int>(fracDigits, int(toks[i].text.count(u'0')));
    if (fracDigits > 0) {
        // Round to the shown precision before splitting into fields.
        const qint64 unit = fracDigits >= 3 ? 1 : (fracDigits == 2 ? 10 : 100);
        // For example, ".00" uses a unit of 10 ms, so 1234 ms becomes 1230 ms. With no fraction
        // shown, 86,399,600 ms rounds to a whole day and moves the date on.
        ms = (ms + unit / 2) / unit * unit;
    } else {
        ms = (ms + 500) / 1000 * 1000;
    }
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    const int hour = int(ms / 3600000), minute = int(ms / 60000 % 60), second = int(ms / 1000 % 60);
    const int milli = int(ms % 1000);

    QString out;
    for (int i = 0; i < toks.size(); ++i) {
        const Token &t = toks[i];
        switch (t.kind) {
        case Token::Literal:
            out += t.text;
            break;
        case Token::AmPm:
            if (t.text == u"A/P")
                out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
            else
                out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            break;
        case Token::Elapsed: {
            // Elapsed fields count from the whole serial, not from the time of day. For example,
            // [h] shows 1.5 as 36.
            const double totalMs = value * 86400000.0;
            qint64 n = 0;
            if (t.text.startsWith(u'h'))
                n = qint64(std::floor(totalMs / 3600000.0 + 1e-9));
            else if (t.text.startsWith(u'm'))
                n = qint64(std::floor(totalMs / 60000.0 + 1e-9));
            else
                n = qint64(std::floor(totalMs / 1000.0 + 1e-9));
            out += QString::number(n).rightJustified(t.text.size(), u'0');
            break;
        }
        case Token::Digits:
            if (t.text.startsWith(u'.')) {
                out += loc.decimalPoint();
                // The milliseconds are printed as three digits and cut to as many digits as the
                // run has '0's.
                out += QString::number(milli).rightJustified(3, u'0').left(int(t.text.count(u'0')));
            } else {
                out += t.text;
            }
            break;
        case Token::Date: {
            const QString &f = t.text;
            const QChar k = f[0];
            if (k == u'y') {
                // "y" or "yy" shows two digits; longer runs show the full year.
                out += f.size() <= 2 ? QString::number(date.year() % 100).rightJustified(2, u'0')
                                     : QString::number(date.year());
            } else if (k == u'd') {
                const int day = phantom ? 29 : date.day();
                if (f.size() == 1)
                    out += QString::number(day);
                else if (f.size() == 2)
                    out += QString::number(day).rightJustified(2, u'0');
                else
                    out += loc.dayName(date.dayOfWeek(), f.size() == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
            } else if (k == u'h') {
                int h = hour;
                // With an AM/PM marker anywhere in the section, hours are shown 1 to 12, and 0
                // becomes 12.
                if (hasAmPm) {
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out += f.size() >= 2 ? QString::number(h).rightJustified(2, u'0') : QString::number(h);
            } else if (k == u's') {
                out += f.size() >= 2 ? QString::number(second).rightJustified(2, u'0') : QString::number(second);
            } else { // m: minutes right after hours or before seconds, else month
                bool minute_ = false;
                // For example, "h:mm" and "mm:ss" show minutes while "m/d/yyyy" shows the month.
                // "mmm" and longer runs are always month names, and "mmmmm" shows only the name's
                // first letter.
                if (f.size() <= 2) {
                    for (int j = i - 1; j >= 0; --j) {
                        if (toks[j].kind == Token::Date || toks[j].kind == Token::Elapsed) {
                            minute_ = toks[j].text.startsWith(u'h');
                            break;
                        }
                    }
                    for (int j = i + 1; j < toks.size() && !minute_; ++j) {
                        if (toks[j].kind == Token::Date || toks[j].kind == Token::Elapsed) {
                            minute_ = toks[j].text.startsWith(u's');
                            break;
                        }
                    }
                }
                const int month = phantom ? 2 : date.month();
                if (minute_)
                    out += f.size() == 2 ? QString::number(minute).rightJustified(2, u'0') : QString::number(minute);
                else if (f.size() == 1)
                    out += QString::number(month);
                else if (f.size() == 2)
                    out += QString::number(month).rightJustified(2, u'0');
                else if (f.size() == 3)
                    out += loc.monthName(month, QLocale::ShortFormat);
                else if (f.size() == 5)
                    out += loc.monthName(month, QLocale::LongFormat).left(1);
                else
                    out += loc.monthName(month, QLocale::LongFormat);
            }
            break;
        }
        }
    }
    return out;
}

} // namespace

namespace XlsFormat {

QString builtinFormat(int index)
{
    // A linear search. An index with no built-in code gives an empty string.
    for (const Builtin &b : kBuiltins)
        if (b.index == index)
            return QString::fromLatin1(b.code);
    return QString();
}

int builtinIndex(const QString &code)
{
    // Only an exact match of a code finds an index. "General" in any case gives 0, and anything
    // else -1.
    for (const Builtin &b : kBuiltins)
        if (code == QLatin1String(b.code))
            return b.index;
    if (code.compare(u"general", Qt::CaseInsensitive) == 0)
        return 0;
    return -1;
}

bool isDateFormat(const QString &code)
{
    // Only the first section decides whether a code is a date format.
    const QStringList secs = sections(code);
    for (const Token &t : tokenize(secs.value(0), nullptr))
        if (t.kind == Token::Date || t.kind == Token::Elapsed || t.kind == Token::AmPm)
            return true;
    return false;
}

namespace {
// General for a whole number below 1e15 (what most cells hold), straight
// into `out`; false for any other value.
bool wholeGeneral(double value, QString &out)
{
    // Below 1e15 a double holds whole numbers exactly. The digits are written backwards into a
    // buffer that has room for 15 digits and a sign.
    if (!(value == std::floor(value) && std::fabs(value) < 1e15))
        return false;
    char16_t buf[24];
    char16_t *const end = buf + 24;
    char16_t *p = end;
    quint64 v = quint64(std::fabs(value));
    do {
        *--p = char16_t(u'0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0)
        *--p = u'-';
    out.resize(0);
    out.append(QStringView(p, end - p));
    return true;
}
} // namespace

QString formatGeneral(double value, const QLocale &locale)
{
    // NaN and infinity both show "#NUM!".
    if (std::isnan(value))
        return QStringLiteral("#NUM!");
    if (std::isinf(value))
        return QStringLiteral("#NUM!");
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return QString::number(qint64(value));
    }
    // Up to 15 significant digits; scientific outside the usual range.
    QString s = QString::number(value, 'g', 15);
    // Qt's exponent is rewritten with a capital E, an explicit sign and at least two digits. For
    // example, "1e+20" becomes "1E+20".
    const int e = int(s.indexOf(u'e'));
    if (e >= 0) {
        QString mant = s.left(e), ex = s.mid(e + 1);
        const QChar sign = ex[0];
        ex = ex.mid(1);
        while (ex.size() > 2 && ex.startsWith(u'0'))
            ex.remove(0, 1);
        s = mant + u'E' + (sign == u'-' ? u'-' : u'+') + ex.rightJustified(2, u'0');
    }
    // Only the decimal point follows the locale; General never groups digits.
    const QString dp = locale.decimalPoint();
    if (dp != u".")
        s.replace(u'.', dp);
    return s;
}

QString formatNumber(double value, const QString &code, const QLocale &locale, bool date1904)
{
    // The code is parsed again on every call. A NumberFormat kept by the caller parses it once.
    return NumberFormat(code).format(value, locale, date1904);
}

struct NumberFormat::Data {
    struct Section {
        bool general = false;
        bool date = false;
        QList<Token> toks;
        QString digits;
        bool plainDigits = false; // one Digits token and nothing else
    };
    // general stays true only for an empty code or "General". A section spelled "General" inside a
    // longer code is marked on that section instead.
    bool general = true;
    QList<Section> sections;
};

NumberFormat::NumberFormat(const QString &code)
{
    // The code is parsed once here; the format calls only read the result.
    auto d = std::make_shared<Data>();
    m_data = d;
    if (code.isEmpty() || code.compare(u"General", Qt::CaseInsensitive) == 0)
        return;
    d->general = false;
    for (const QString &sec : sections(code)) {
        Data::Section s;
        s.general = sec.compare(u"General", Qt::CaseInsensitive) == 0;
        if (!s.general) {
            QString currency;
            s.toks = tokenize(sec, &currency);
            for (const Token &t : s.toks) {
                if (t.kind == Token::Date || t.kind == Token::Elapsed || t.kind == Token::AmPm)
                    s.date = true;
                if (t.kind == Token::Digits)
                    s.digits += t.text;
            }
            // Fractions and runs spread over several tokens take their own paths.
            s.plainDigits = s.toks.size() == 1 && s.toks[0].kind == Token::Digits && !s.date;
        }
        d->sections.append(s);
    }
}

bool NumberFormat::isGeneral() const { return m_data->general; }

QString NumberFormat::format(double value, const QLocale &locale, bool date1904) const
{
    QString out;
    formatTo(value, out, locale, date1904);
    return out;
}

void NumberFormat::formatTo(double value, QString &out, const QLocale &locale, bool date1904) const
{
    // Whole numbers take the allocation-free path; anything else goes through formatGeneral.
    if (m_data->general) {
        if (!wholeGeneral(value, out))
            out = formatGeneral(value, locale);
        return;
    }
    const auto &secs = m_data->sections;
    if (secs.size() == 1 && secs[0].plainDigits && !std::isnan(value) && !std::isinf(value)) {
        // One run of placeholders and nothing else ("0.00", "#,##0"): the
        // digits are the whole text.
        formatDigits(std::fabs(value), secs[0].digits, locale, out);
        // The minus sign is added only when a non-zero digit is shown. For example, "0.00" shows
        // -0.001 as "0.00".
        if (value < 0 && std::any_of(out.cbegin(), out.cend(), [](QChar c) { return c.isDigit() && c != u'0'; }))
            out.prepend(u'-');
        return;
    }
    out = formatSlow(value, locale, date1904);
}

QString NumberFormat::formatSlow(double value, const QLocale &locale, bool date1904) const
{
    if (m_data->general)
        return formatGeneral(value, locale);
    if (std::isnan(value) || std::isinf(value))
        return QStringLiteral("#NUM!");

    const auto &secs = m_data->sections;
    const Data::Section *sec = &secs[0];
    double v = value;
    bool negSection = false;
    // A negative value uses the second section, if it has tokens or is General, with the value
    // made positive. Zero uses the third section when there are at least three. An empty second
    // section leaves a negative value in the first section, which adds the minus sign itself.
    if (value < 0 && secs.size() >= 2 && (!secs[1].toks.isEmpty() || secs[1].general)) {
        sec = &secs[1];
        v = -value;
        negSection = true;
    } else if (value == 0 && secs.size() >= 3) {
        sec = &secs[2];
    }
    if (sec->general)
        return formatGeneral(v, locale);
    // The date range check uses the original value, so a negative value in a date section shows as
    // General.
    if (sec->date) {
        if (value < 0 || value >= 2958466) // outside 1900..9999: spreadsheets show ####
            return formatGeneral(value, locale);
        return formatDate(v, sec->toks, locale, date1904);
    }
    // For example, `0;0;"zero"` shows 0 as "zero".
    if (sec->digits.isEmpty()) {
        // Text only (e.g. "@" or a fixed label): the literal, or General.
        QString out;
        for (const Token &t : sec->toks)
            out += t.text;
        if (out.isEmpty() || out == u"@")
            return formatGeneral(value, locale);
        return out;
    }
    QString num;
    QString out;
    int digitTokens = 0;
    for (const Token &t : sec->toks)
        digitTokens += t.kind == Token::Digits;
    const QList<Token> &toks = sec->toks;
    // The last "/" literal with Digits on both sides marks the fraction.
    int slash = -1; // a fraction: digits, "/", digits
    for (int i = 1; i + 1 < toks.size(); ++i)
        if (toks[i].kind == Token::Literal && toks[i].text.trimmed() == u"/" && toks[i - 1].kind == Token::Digits
            && toks[i + 1].kind == Token::Digits)
            slash = i;
    if (slash > 0) {
        // The fraction has a whole part when some Digits token lies before its numerator. For
        // example, "# ?/?" shows 1.5 as "1 1/2", while "?/?" shows it as "3/2".
        const bool whole = slash >= 2 && std::any_of(toks.begin(), toks.begin() + slash - 1,
                                                     [](const Token &t) { return t.kind == Token::Digits; });
        // A '0' in the whole part's placeholders shows a 0 there too.
        const bool zeroWhole = whole && std::any_of(toks.begin(), toks.begin() + slash - 1, [](const Token &t) {
            return t.kind == Token::Digits && t.text.contains(u'0');
        });
        const QString &den = toks[slash + 1].text;
        const bool fixedDen = den[0] >= u'1' && den[0] <= u'9';
        const double a = std::fabs(v);
        double ip = std::floor(a);
        const double frac = a - ip;
        qint64 n = 0, d = 1;
        if (fixedDen) {
            bool ok = false;
            // A denominator longer than nine digits, or one that fails to parse, becomes
            // 999999999.
            d = std::clamp<qint64>(den.size() <= 9 ? den.toLongLong(&ok) : 0, 1, 999999999);
            if (!ok)
                d = 999999999;
            n = std::llround(frac * double(d));
        } else {
            const int denDigits = std::clamp(int(den.size()), 1, 4);
            closestFraction(frac, qint64(std::pow(10, denDigits)) - 1, n, d);
        }
        // A fraction that rounds to a whole moves into the integer part. For example, 0.999 with
        // "# ?/?" shows "1".
        if (n == d) {
            ip += 1;
            n = 0;
        }
        // Past 2^53 a double holds no fraction, and a numerator there would
        // not be exact (nor fit a 64-bit integer for long): shown whole.
        constexpr double Exact = 9007199254740992.0;
        // Exact is 2^53.
        if (ip >= Exact || (!whole && ip * double(d) + double(n) >= Exact)) {
            num = QString::number(std::round(a), 'f', 0);
        } else {
            if (!whole)
                n += qint64(ip) * d; // improper: the whole value over the denominator
            if (whole && (ip != 0 || zeroWhole))
                num = QString::number(ip, 'f', 0);
            if (n != 0)
                num += (num.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("%1/%2").arg(n).arg(d);
            if (num.isEmpty())
                num = QStringLiteral("0");
        }
        bool placed = false;
        for (int i = 0; i < toks.size(); ++i) {
            // Literals from the whole part's Digits through the denominator are left out, since
            // num already holds the spaces and the "/". All of num goes where the first Digits
            // token is.
            const bool inFraction = i >= slash - (whole ? 3 : 1) && i <= slash + 1;
            if (toks[i].kind == Token::Literal && !inFraction)
                out += toks[i].text;
            else if (toks[i].kind == Token::Digits && !placed) {
                out += num;
                placed = true;
            }
        }
    } else if (digitTokens > 1 && !sec->digits.contains(u'.') && !sec->digits.contains(u'E')
               && !sec->digits.contains(u'%') && !sec->digits.contains(u',')) {
        // Digits spread over several runs ("000-0000"): fill the runs from
        // the right; the leftmost run takes what is left.
        num = QString::number(std::round(std::fabs(v)), 'f', 0); // no 64-bit cast: 1e19 fits no integer
        if (num == u"0")
            num.clear();
        QStringList parts(toks.size());
        int left = int(num.size());
        int firstDigits = -1;
        for (int i = 0; i < toks.size(); ++i)
            if (toks[i].kind == Token::Digits && firstDigits < 0)
                firstDigits = i;
        for (int i = int(toks.size()) - 1; i >= 0; --i) {
            if (toks[i].kind != Token::Digits) {
                parts[i] = toks[i].text;
                continue;
            }
            const QString &pat = toks[i].text;
            QString piece;
            for (int k = int(pat.size()) - 1; k >= 0; --k) {
                if (left > 0)
                    piece.prepend(num[--left]);
                else if (pat[k] == u'0')
                    piece.prepend(u'0');
                else if (pat[k] == u'?')
                    piece.prepend(u' ');
            }
            // Digits that no placeholder took go in front of the leftmost run.
            if (i == firstDigits && left > 0)
                piece.prepend(num.left(left));
            parts[i] = piece;
        }
        out = parts.join(QString());
    } else {
        // A single run among literals, as in "0.00\" kg\"", is printed once and put where the
        // first Digits token is.
        formatDigits(std::fabs(v), sec->digits, locale, num);
        bool placed = false;
        for (const Token &t : toks) {
            if (t.kind == Token::Literal) {
                out += t.text;
            } else if (t.kind == Token::Digits && !placed) {
                out += num;
                placed = true;
            }
        }
    }
    // A minus sign unless the negative section draws its own.
    if (v < 0 && !negSection) {
        bool allZero = true;
        for (QChar c : num)
            if (c.isDigit() && c != u'0')
                allZero = false;
        if (!allZero)
            out.prepend(u'-');
    }
    return out;
}

} // namespace XlsFormat
