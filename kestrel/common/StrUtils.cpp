/*
 * Pads, counts, cuts and flattens text for printed and logged lines. CharCount and CutText both
 * count code points, so a surrogate pair is one character, and CutText also avoids cutting inside
 * a grapheme.
 */
#include "common/StrUtils.h"

#include <QTextBoundaryFinder>

QString PadRight(const QString &text, int width)
{
    if (width > 0 && text.size() < width)
        return text + QString(width - text.size(), QLatin1Char(' '));
    return text;
}

qsizetype CharCount(const QString &text)
{
    qsizetype n = 0;
    // A lone surrogate counts as one character. For example, "a" followed by one pair is 3 units
    // and 2 characters.
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

QString CutText(const QString &text, qsizetype capacity)
{
    if (capacity <= 0)
        return QString();
    // Most texts fit: they are short or have no more units than the capacity.
    if (text.size() <= capacity)
        return text;
    qsizetype end = 0;
    for (qsizetype n = 0; n < capacity && end < text.size(); ++n) {
        if (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate())
            end += 2;
        else
            end += 1;
    }
    if (end >= text.size())
        return text;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(end);
    if (!graphemes.isAtBoundary()) {
        // If there is no earlier boundary, the result is -1 and the code-point cut stands.
        const qsizetype back = graphemes.toPreviousBoundary();
        if (back >= 0)
            end = back;
    }
    return text.left(end);
}

QString OneLine(QString text)
{
    // CR LF is replaced first, so it becomes one blank rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}
