#include "common/CatalogueCase.h"

QString catalogueUpcase(const QString &s)
{
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.unicode() < 0x80) {
            const char16_t u = c.unicode();
            out.append(QChar(u >= 'a' && u <= 'z' ? char16_t(u - 32) : u));
            continue;
        }
        char32_t ucs = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            ucs = QChar::surrogateToUcs4(c, s.at(i + 1));
            ++i;
        }
        char32_t up = QChar::toUpper(ucs);
        // Qt leaves a letter alone whose full upper case is longer (Greek
        // with ypogegrammeni); its single-letter upper case is the title
        // case, which is what the catalogue uses.
        if (up == ucs && QChar::category(ucs) == QChar::Letter_Lowercase)
            up = QChar::toTitleCase(ucs);
        if (QChar::requiresSurrogates(up)) {
            out.append(QChar(QChar::highSurrogate(up)));
            out.append(QChar(QChar::lowSurrogate(up)));
        } else {
            out.append(QChar(char16_t(up)));
        }
    }
    return out;
}

QString catalogueKey(const QString &s)
{
    QString k = catalogueUpcase(s);
    qsizetype end = k.size();
    while (end > 0 && k.at(end - 1) == QLatin1Char(' '))
        --end;
    k.truncate(end);
    return k;
}
