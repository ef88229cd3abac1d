#include "workbook/SheetNames.h"

#include <QSet>
#include <vector>

namespace SheetNames {

namespace {

bool forbidden(QChar c)
{
    switch (c.unicode()) {
    case u'[': case u']': case u':': case u'*': case u'?': case u'/': case u'\\':
        return true;
    default:
        // Control characters (a line break from a pasted caption) are not
        // accepted either.
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    }
}

// Cuts to `max` UTF-16 units without splitting a surrogate pair.
QString cut(const QString &s, int max)
{
    if (s.size() <= max)
        return s;
    int n = max;
    if (n > 0 && s.at(n - 1).isHighSurrogate())
        --n;
    return s.left(n);
}

QString repaired(const QString &caption)
{
    QString s = caption;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // Nor what a file's XML cannot carry: U+FFFE, U+FFFF, half a pair.
        const bool pairStart = c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate();
        if (pairStart) {
            ++i;
            continue;
        }
        if (forbidden(c) || c.isSurrogate() || c.unicode() >= 0xFFFE)
            s[i] = u'_';
    }
    // A quote may not start or end a name (it would quote the name in formulas).
    if (s.startsWith(u'\''))
        s[0] = u'_';
    s = cut(s, MaxLength);
    if (s.endsWith(u'\''))
        s[s.size() - 1] = u'_';
    return s;
}

QString key(const QString &name) { return name.toCaseFolded(); }

} // namespace

QStringList forSaving(const QStringList &captions)
{
    const int n = int(captions.size());
    QStringList names(n);
    // Excel keeps "History" for itself.
    QSet<QString> taken{key(QStringLiteral("History"))};
    // Acceptable captions first, so that a repaired name never takes the
    // name a later page already has.
    std::vector<bool> done(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        const QString &c = captions.at(i);
        if (c.trimmed().isEmpty() || repaired(c) != c || taken.contains(key(c)))
            continue;
        names[i] = c;
        taken.insert(key(c));
        done[size_t(i)] = true;
    }
    for (int i = 0; i < n; ++i) {
        if (done[size_t(i)])
            continue;
        const QString base = captions.at(i).trimmed().isEmpty() ? QStringLiteral("Sheet%1").arg(i + 1) : repaired(captions.at(i));
        QString name = base;
        for (int k = 2; taken.contains(key(name)); ++k) {
            const QString suffix = QStringLiteral(" (%1)").arg(k);
            name = cut(base, MaxLength - int(suffix.size())) + suffix;
        }
        names[i] = name;
        taken.insert(key(name));
    }
    return names;
}

QStringList renamedCaptions(const QStringList &captions)
{
    const QStringList names = forSaving(captions);
    QStringList lines;
    for (int i = 0; i < int(captions.size()); ++i)
        if (names.at(i) != captions.at(i))
            lines << QStringLiteral("\"%1\" -> \"%2\"").arg(captions.at(i), names.at(i));
    return lines;
}

} // namespace SheetNames
