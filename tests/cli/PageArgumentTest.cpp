// The one rule by which xlstool and kestrel-import find the page a command
// line names.
#include "cli/PageArgument.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

TEST(PageArgument, PositionThenExactCaptionThenCaptionIgnoringCase)
{
    // Captions chosen to collide with the rules: numbers, a repeat, letter case.
    Workbook book;
    book.page(0).setCaption("Parts");
    for (const char *caption : {"7", "parts", "01", "Pins", "Pins", "PARTS"})
        book.addPage(QString::fromLatin1(caption));
    ASSERT_EQ(book.pageCount(), 7);
    const struct {
        const char *text;
        int want;
    } cases[] = {
        {"0", 0},
        {"6", 6},      // a position as long as there is such a page
        {"7", 1},      // past the last page a number is a caption
        {"8", -1},
        {"01", 3},     // only the plain form of a number is a position
        {"1", 1},
        {" 1", -1},
        {"+1", -1},
        {"-1", -1},
        {"Pins", 4},   // the first of a repeated caption
        {"parts", 2},  // an exact caption wins over an earlier one in another case
        {"PARTS", 6},
        {"pARTS", 0},  // otherwise the first that differs only in letter case
        {"PINS", 4},
        {"Pin", -1},
        {"", -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli::pageArgument(book, QString::fromLatin1(c.text)), c.want) << '"' << c.text << '"';
}
