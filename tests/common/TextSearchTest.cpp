#include "common/TextSearch.h"

#include <gtest/gtest.h>

TEST(TextSearch, ValueCharactersAndValueBefore)
{
    for (QChar c : QStringLiteral("0123456789+-,. "))
        EXPECT_TRUE(IsValueChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("aV/\t|;\u00A0\u0661"))
        EXPECT_FALSE(IsValueChar(c)) << int(c.unicode());
    EXPECT_FALSE(IsNotDigit(u'7'));
    EXPECT_TRUE(IsNotDigit(u'\u0661')); // only ASCII digits count

    const struct {
        const char *s;
        int p;
        const char *want;
    } cases[] = {
        {"Imax 20 mA", 9, " 20 "}, {"U2 V max", 4, "2 "}, {"12V", 3, "12"},   {"12V", 1, ""},
        {"12V", 0, ""},            {"", 3, ""},           {"+/-5V", 5, "-5"}, {"a5", 2, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetValueBefore(QString::fromUtf8(c.s), c.p), QString::fromUtf8(c.want)) << c.s << " @" << c.p;
}

TEST(TextSearch, ExtractParamValueWithVoltsAndMilliamps)
{
    const QString names = QStringLiteral("V\r\nmA");
    const struct {
        const char *source;
        const char *want;
    } cases[] = {
        {"Supply V 5mA", "5mA"},   // V has only a blank before it, so mA is tried too
        {"Imax 20 mA", "20 mA"},   // the blank between number and unit stays
        {"Imax mA", "mA"},         // a bare name is still a result
        {"U2 V max", "2 V"},       // the digit of U2 belongs to the run
        {"3mA5", ""},              // followed by a digit
        {"12V", "12V"},            // a name at the very end
        {"5 ma", ""},              // names are case-sensitive
        {"mA10 or 5mA", ""},       // only the first occurrence is looked at
        {"-1,5V", "-1,5V"},
        {"+/-5V", "-5V"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExtractParamValue(QString::fromUtf8(c.source), names), QString::fromUtf8(c.want)) << c.source;

    // The last name that reached a candidate wins when none had a number.
    EXPECT_EQ(ExtractParamValue("V and mA", QStringLiteral("V\nmA")), "mA");
    // Empty lines never match; an empty list gives nothing.
    EXPECT_EQ(ExtractParamValue("5mA", QStringLiteral("\n\n\nmA\n")), "5mA");
    EXPECT_EQ(ExtractParamValue("5mA", QString()), "");
}

TEST(TextSearch, NameListLines)
{
    const struct {
        const char *text;
        QStringList want;
    } cases[] = {
        {"", {}},
        {"V", {"V"}},
        {"V\n", {"V"}},
        {"V\r\nmA\rA\nW", {"V", "mA", "A", "W"}},
        {"V\n\nmA", {"V", "", "mA"}},
        {" V \n", {" V "}}, // untrimmed
        {"\n", {""}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NameListLines(QString::fromUtf8(c.text)), c.want) << c.text;
}

TEST(TextSearch, FindAllPositions)
{
    const struct {
        const char *s;
        const char *sub;
        TIntegerArray want;
    } cases[] = {
        {"aaaa", "aa", {1, 2, 3}},
        {"xaBab", "AB", {2, 4}},
        {"1;2;3;4", ";", {2, 4, 6}},
        {"abc", "", {}},
        {"", "a", {}},
        {"ab", "abc", {}},
        {"ПриВЕТ привет", "привет", {1, 8}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FindAllPositions(QString::fromUtf8(c.s), QString::fromUtf8(c.sub)), c.want) << c.s;
}
