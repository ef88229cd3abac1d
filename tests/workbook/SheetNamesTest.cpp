/*
 * Checks that SheetNames::forSaving turns page captions into sheet names that spreadsheet programs
 * accept, that renamedCaptions lists only the captions it changed, and that an XLS round trip
 * stores the repaired names while the workbook keeps its own captions. The table test pairs
 * captions with the expected names. Every result also goes through expectAcceptable, which checks
 * the naming rules on their own, apart from the expected list.
 */
#include "workbook/SheetNames.h"
#include "workbook/Workbook.h"
#include "formats/XlsReader.h"
#include "formats/XlsWriter.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// One table row. `what` labels failures through SCOPED_TRACE, and `saved` is compared with the
// whole returned list, order included.
struct Case {
    const char *what;
    QStringList captions;
    QStringList saved;
};

// Every saved name is acceptable: not empty, at most 31 characters, none of
// the refused characters, unique without regard to case.
void expectAcceptable(const QStringList &names)
{
    QSet<QString> seen;
    for (const QString &n : names) {
        EXPECT_FALSE(n.trimmed().isEmpty());
        EXPECT_LE(n.size(), 31) << n.toStdString();
        for (QChar c : QStringLiteral("[]:*?/\\"))
            EXPECT_FALSE(n.contains(c)) << n.toStdString();
        // The case-folded form makes "Data" and "DATA" collide. It is checked before it is
        // inserted, so a duplicate fails on its second occurrence.
        EXPECT_FALSE(seen.contains(n.toCaseFolded())) << n.toStdString();
        seen.insert(n.toCaseFolded());
    }
}

} // namespace

TEST(SheetNames, CaptionsBecomeNamesEverySpreadsheetProgramAccepts)
{
    // 40 characters, 9 over the limit. In "too long twice" the first name is cut to 31, and the
    // second is cut to 27 so that " (2)" (4 characters) brings it back to 31.
    const QString long40 = QString(40, u'x');
    const Case cases[] = {
        {"acceptable captions stay", {"Parts", "Pins", "Sheet3"}, {"Parts", "Pins", "Sheet3"}},
        {"an empty caption does not take a later page's name", {"Sheet2", ""}, {"Sheet2", "Sheet2 (2)"}},
        {"empty captions", {"", ""}, {"Sheet1", "Sheet2"}},
        {"blank caption", {"   "}, {"Sheet1"}},
        {"same name in another case", {"Data", "DATA", "data"}, {"Data", "DATA (2)", "data (3)"}},
        {"refused characters", {"a[b]c:d*e?f/g\\h"}, {"a_b_c_d_e_f_g_h"}},
        {"a repaired name does not take an acceptable later one", {"a/b", "a_b"}, {"a_b (2)", "a_b"}},
        {"quotes at either end", {"'quoted'", "it's"}, {"_quoted_", "it's"}},
        {"line break", {"two\nlines"}, {"two_lines"}},
        {"too long", {long40}, {QString(31, u'x')}},
        {"too long twice", {long40, long40}, {QString(31, u'x'), QString(27, u'x') + " (2)"}},
        {"reserved name", {"History"}, {"History (2)"}},
        {"31 characters exactly", {QString(31, u'y')}, {QString(31, u'y')}},
        {"a class name with a slash", {"Resistors/SMD"}, {"Resistors_SMD"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList got = SheetNames::forSaving(c.captions);
        EXPECT_EQ(got, c.saved);
        expectAcceptable(got);
    }
}

// 30 letters plus a surrogate pair fill units 30 and 31, so a cut at 31 would fall inside the
// pair. The whole character is dropped instead, leaving 30 units.
TEST(SheetNames, CuttingNeverSplitsACharacterOutsideTheBasicPlane)
{
    // 30 letters and then a character made of two UTF-16 units.
    const QString caption = QString(30, u'a') + QString::fromUtf8("\xF0\x9F\x94\x8C") + "b";
    const QStringList got = SheetNames::forSaving({caption});
    EXPECT_EQ(got.at(0), QString(30, u'a'));
}

TEST(SheetNames, RenamedCaptionsListOnlyTheChangedOnes)
{
    EXPECT_TRUE(SheetNames::renamedCaptions({"Parts", "Pins"}).isEmpty());
    // The empty second caption takes the default name for its position, "Sheet2". Each entry is
    // the old and the new name, quoted and joined by " -> ".
    EXPECT_EQ(SheetNames::renamedCaptions({"Parts", "", "a:b"}),
              (QStringList{"\"\" -> \"Sheet2\"", "\"a:b\" -> \"a_b\""}));
}

TEST(SheetNames, SavedWorkbookHasTheRepairedNamesAndThePagesKeepTheirCaptions)
{
    Workbook book;
    // Page 0 claims "Sheet2", so the empty second page's default name collides and gets " (2)".
    book.page(0).setCaption("Sheet2");
    book.addPage("");
    book.addPage("Resistors [SMD] / 0805 and some more words");
    const QByteArray bytes = XlsWriter::toBytes(book);

    Workbook back;
    XlsReader::readBytes(bytes, back);
    ASSERT_EQ(back.pageCount(), 3);
    EXPECT_EQ(back.page(0).caption(), "Sheet2");
    EXPECT_EQ(back.page(1).caption(), "Sheet2 (2)");
    // After [, ] and / become _, the name is cut to 31 characters: "Resistors " 10, "_SMD_ " 16,
    // "_ " 18, "0805 " 23, "and " 27, "some" 31.
    EXPECT_EQ(back.page(2).caption(), "Resistors _SMD_ _ 0805 and some");
    // Writing leaves the source workbook's captions as they were, including the empty one.
    EXPECT_EQ(book.page(1).caption(), "");
    EXPECT_EQ(book.page(2).caption(), "Resistors [SMD] / 0805 and some more words");
}
