/*
 * Checks that CutText shortens text to at most a given number of characters (code points, not
 * UTF-16 units) without splitting a surrogate pair or a letter from its combining marks or joined
 * emoji, and that CharCount counts code points.
 */
#include "common/StrUtils.h"

#include <gtest/gtest.h>

TEST(StrUtils, CutsAtCharacterBoundaries)
{
    const QString smile = QStringLiteral("\U0001F600");       // one character, two UTF-16 units
    const QString eAcute = QStringLiteral("e\u0301");         // e and a combining acute accent
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469"); // one grapheme, three code points
    const struct {
        QString text;
        int capacity;
        QString want;
    } cases[] = {
        {QStringLiteral("ABCDEFGHIJKLMNOPQRST"), 16, QStringLiteral("ABCDEFGHIJKLMNOP")},
        {QStringLiteral("short"), 16, QStringLiteral("short")},
        {QString(15, u'a') + smile, 16, QString(15, u'a') + smile}, // 17 units, 16 characters
        {QString(15, u'a') + smile + QStringLiteral("b"), 16, QString(15, u'a') + smile},
        {QString(14, u'a') + smile + smile, 15, QString(14, u'a') + smile},
        {smile.repeated(3), 2, smile.repeated(2)},
        {QStringLiteral("abc") + eAcute, 4, QStringLiteral("abc")}, // the accent stays with its letter
        {QStringLiteral("abc") + eAcute, 5, QStringLiteral("abc") + eAcute},
        {QStringLiteral("x") + family + QStringLiteral("y"), 3, QStringLiteral("x")},
        {QStringLiteral("abc"), 0, QString()},
        {QString(), 5, QString()},
    };
    // Each case is checked four ways: the exact result, its CharCount within the capacity, no
    // replacement character, and a UTF-8 round trip, which would change a string left holding half
    // a surrogate pair.
    for (const auto &c : cases) {
        const QString got = CutText(c.text, c.capacity);
        EXPECT_EQ(got, c.want) << c.text.toStdString() << " @" << c.capacity;
        EXPECT_LE(CharCount(got), c.capacity);
        EXPECT_FALSE(got.contains(QChar::ReplacementCharacter));
        EXPECT_EQ(QString::fromUtf8(got.toUtf8()), got) << "the cut left half a character";
    }
    // The emoji is two UTF-16 units but one character, so the total is 3, not 4.
    EXPECT_EQ(CharCount(smile + QStringLiteral("ab")), 3);
    EXPECT_EQ(CharCount(QString(QChar(0xD800)) + QStringLiteral("a")), 2); // a lone surrogate counts once
}
