/*
 * Checks the code-table tools. CodeTableLines writes a table for a PinOut and mode. ParseCodeTable
 * reads C or Pascal table text into byte entries or an error message. ReadBackRows decodes entries
 * under a PinOut into rows with index, code text, segments and symbol. The first test chains all
 * three into a round trip; the rest test SymbolOfSegments and the parser alone on fixed inputs.
 */
#include "lumora/SegmCode.h"
#include "lumora/TableReadBack.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QStringList symbolsOf(const QList<ReadBackRow> &rows)
{
    QStringList s;
    for (const ReadBackRow &r : rows)
        s << r.symbol;
    return s;
}

QList<quint8> codesOf(const ParsedTable &t)
{
    QList<quint8> c;
    for (const TableEntry &e : t.entries)
        c << e.code;
    return c;
}

} // namespace

// Every table Lumora writes, read back under the assignment it was written
// with, names the symbols of its index comments in order.
TEST(TableReadBack, EveryModeReadsBackToItsSymbols)
{
    struct Setting {
        const char *name;
        PinOut pinOut;
    };
    // Each setting changes the default PinOut in one way: a moved pin order, reversal or
    // inversion, then all three together.
    const Setting settings[] = {
        {"default", {}},
        {"rotated", {{1, 2, 0, 3, 4, 5, 6, 7}, false, false}},
        {"reversed", {{0, 1, 2, 3, 4, 5, 6, 7}, true, false}},
        {"inverted", {{0, 1, 2, 3, 4, 5, 6, 7}, false, true}},
        {"shuffled, reversed and inverted", {{7, 3, 5, 1, 0, 6, 2, 4}, true, true}},
    };
    const QStringList digits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    const QStringList hex = digits + QStringList{"A", "B", "C", "D", "E", "F"};
    for (const Setting &s : settings) {
        // Modes 0 to 2 must name the ten decimal digits, and modes 3 to 5 the sixteen hex symbols.
        for (int mode = 0; mode < 6; ++mode) {
            SCOPED_TRACE(testing::Message() << s.name << ", mode " << mode);
            const std::optional<QStringList> lines = CodeTableLines(s.pinOut, mode);
            ASSERT_TRUE(lines);
            const ParsedTable t = ParseCodeTable(lines->join('\n'));
            ASSERT_EQ(t.error, "");
            const auto rows = ReadBackRows(s.pinOut, t.entries);
            ASSERT_TRUE(rows);
            EXPECT_EQ(symbolsOf(*rows), mode < 3 ? digits : hex);
            // The code column is the entry as written, the index its place.
            EXPECT_EQ(rows->at(2).index, 2);
            EXPECT_TRUE(lines->at(4).contains(rows->at(2).code)) << lines->at(4).toStdString();
            // Decoding under the same PinOut undoes pin order, reversal and inversion, so every
            // row's segments equal the plain pattern for its index.
            for (const ReadBackRow &r : *rows)
                EXPECT_EQ(r.segments, HexSymbolCodes[r.index]);
        }
    }
}

// The same table read under another assignment than it was written with:
// the decoding uses the assignment in force, so the symbols change.
TEST(TableReadBack, ReadsWithTheAssignmentInForce)
{
    const QStringList lines = *CodeTableLines(PinOut{}, 0);
    const ParsedTable t = ParseCodeTable(lines.join('\n'));
    PinOut reversed;
    reversed.reverse = true;
    const auto rows = ReadBackRows(reversed, t.entries);
    ASSERT_TRUE(rows);
    // 0x3F read reversed lights C D E F G and the point; 0x06 lights F G.
    EXPECT_EQ(rows->at(0).segments, 0xFC);
    EXPECT_EQ(rows->at(0).symbol, "B.");
    EXPECT_EQ(rows->at(1).segments, 0x60);
    // ReadBackRows names a pattern it cannot read "no symbol", while SymbolOfSegments below
    // returns an empty string for one.
    EXPECT_EQ(rows->at(1).symbol, "no symbol");
    PinOut clash;
    // Pin 1 given the same number as pin 0 makes two segments share a bit, and ReadBackRows then
    // returns no rows at all.
    clash.pins[1] = 0;
    EXPECT_FALSE(ReadBackRows(clash, t.entries));
}

TEST(TableReadBack, SymbolOfSegments)
{
    const struct {
        quint8 segments;
        const char *symbol;
    } cases[] = {
        {0x3F, "0"}, {0x6F, "9"}, {0x77, "A"}, {0x7C, "B"}, {0x5E, "D"}, {0x71, "F"}, {0x76, "H"}, {0x6E, "Y"},
        {0x40, "-"}, {0x08, "_"}, {0x63, "\u00B0"}, {0x22, "\""},
        {0xFF, "8."}, {0x86, "1."}, {0x80, "."}, {0x00, "blank"},
        {0x49, ""}, {0x7E, ""}, {0xC9, ""},
    };
    // Patterns with no known glyph, such as 0x49, map to an empty string; the point alone is "."
    // and nothing lit is "blank".
    for (const auto &c : cases)
        EXPECT_EQ(SymbolOfSegments(c.segments), QString::fromUtf8(c.symbol)) << int(c.segments);
}

TEST(TableReadBack, HandWrittenTables)
{
    const struct {
        const char *name;
        const char *text;
        QList<quint8> codes;
    } cases[] = {
        {"C with every literal form and comments",
         "/* board rev B */\nconst uint8_t seg[] = {\n  0x3f, 0B00000110, /* two */ 91,\n  0117, 0X66u, 0x6DUL,\n  0, // blank\n};\n",
         {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x00}},
        {"Pascal with brace and star comments",
         "const Seg: array[0..4] of Byte = ( { zero } $3F, %00000110, (* two *) 91, &117, $66 );",
         {0x3F, 0x06, 0x5B, 0x4F, 0x66}},
        {"Pascal keeps leading zeros decimal", "X = (007, 010);", {7, 10}},
        {"a bare list", "0x3F, 0x06,\n0x5B", {0x3F, 0x06, 0x5B}},
        {"a bare braced list", "{ 0x3F, 0x06 }", {0x3F, 0x06}},
        {"an equals sign in a comment is no declaration", "// a = b\nx[2] = {0x01, 0x02};", {0x01, 0x02}},
        {"text after the table is ignored", "a[] = {1};\nb[] = {2, 3};", {1}},
    };
    // In C, 0117 is octal for 79, which is 0x4F, and suffixes such as u and UL are dropped. In
    // Pascal, &117 is the same octal value, while leading zeros stay decimal, so 010 is 10. Only
    // the first table counts, as the last case shows: b's entries are never read.
    for (const auto &c : cases) {
        const ParsedTable t = ParseCodeTable(QString::fromUtf8(c.text));
        EXPECT_EQ(t.error, "") << c.name;
        EXPECT_EQ(codesOf(t), c.codes) << c.name;
    }
}

TEST(TableReadBack, RefusesWhatIsNoTable)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"", "The text holds no table entries"},
        {"x[] = {};", "The text holds no table entries"},
        {"x[] = {\n 0x3F,\n 0x100 };", "Line 3: \"0x100\" is not a byte value in C"},
        {"x[] = { 256 };", "Line 1: \"256\" is not a byte value in C"},
        {"x[] = { 0x3F, 08 };", "Line 1: \"08\" is not a byte value in C"},
        {"x[] = { $3F };", "Line 1: \"$3F\" is not a byte value in C"},
        {"X = ( 0x3F );", "Line 1: \"0x3F\" is not a byte value in Pascal"},
        {"x[] = { 0x3F,, 0x06 };", "Line 1: an entry is missing before a comma"},
        {"x[] = { 0x3F 0x06 };", "Line 1: \"0x3F 0x06\" is not a byte value in C"},
        {"x[] = { 0x3F, 0x06", "The table has no closing \"}\""},
        {"x[] = { {0x3F}, {0x06} };", "Line 1: \"{0x3F\" is not a byte value in C"},
        {"x[] = 0x3F;", "Line 1: the table after \"=\" starts with neither \"{\" nor \"(\""},
        {"x[] = { 0x3F, /* open\n 0x06 };", "A comment that starts on line 1 is not closed"},
        {"X = (\n $3F, { open\n $06 );", "A comment that starts on line 2 is not closed"},
        {"x[] = { 99999999999999999999999 };", "Line 1: \"99999999999999999999999\" is not a byte value in C"},
    };
    // The opener after "=" picks the dialect, "{" for C and "(" for Pascal, so $3F fails inside
    // braces and 0x3F inside parentheses. Line numbers in messages count from 1, as 0x100 on the
    // third line shows. Any error leaves the entry list empty.
    for (const auto &c : cases) {
        const ParsedTable t = ParseCodeTable(QString::fromUtf8(c.text));
        EXPECT_EQ(t.error, QString::fromUtf8(c.error)) << c.text;
        EXPECT_TRUE(t.entries.isEmpty()) << c.text;
    }
}
