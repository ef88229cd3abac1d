#include "common/CatalogueCase.h"
#include "db/FbClient.h"
#include "support/QtPrinters.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CaseRow {
    const char *text;  // UTF-8
    const char *upper; // what UPCASE gives
};

const CaseRow kRows[] = {
    {"straße", "STRAßE"},        // no single upper-case letter: kept
    {"ﬁlter ﬂow", "ﬁLTER ﬂOW"}, // ligatures kept
    {"щука ёж", "ЩУКА ЁЖ"},
    {"ǆemal", "ǄEMAL"},          // title-case pair
    {"σοφός", "ΣΟΦΌΣ"},          // final sigma
    {"ıi", "II"},                // dotless i
    {"ſ", "S"},                  // long s
    {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"}, // outside the BMP (Deseret)
    {"a1-b_2 ", "A1-B_2 "},
};

class CatalogueCaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.open(testdb::makeCatalogue(dir.path(), "case.fdb"), "SYSDBA");
        tr.start();
        q.setSql("SELECT UPCASE(:S) AS U FROM RDB$DATABASE");
    }
    void TearDown() override
    {
        q.close();
        tr.rollback();
        db.close();
    }
    QString upcase(const QString &s)
    {
        q.paramByName("S").setString(s);
        q.open();
        const QString u = q.fieldByName("U").asString();
        q.close();
        return u;
    }
    QTemporaryDir dir;
    fb::Database db;
    fb::Transaction tr{db};
    fb::Query q{db, tr};
};

} // namespace

TEST_F(CatalogueCaseTest, UpperCaseIsTheCataloguesOwn)
{
    for (const CaseRow &r : kRows) {
        const QString text = QString::fromUtf8(r.text);
        SCOPED_TRACE(r.text);
        EXPECT_EQ(catalogueUpcase(text), QString::fromUtf8(r.upper));
        EXPECT_EQ(upcase(text), QString::fromUtf8(r.upper));
    }
}

// Every character the engine takes, in runs that fit UPCASE's argument: the
// two must agree on all of them, or a name would be found by one lookup and
// missed by the other.
TEST_F(CatalogueCaseTest, AgreesWithUpcaseOnEveryCharacter)
{
    constexpr int kRun = 200;
    int mismatches = 0;
    QString run;
    auto check = [&] {
        if (run.isEmpty())
            return;
        const QString ours = catalogueUpcase(run);
        const QString theirs = upcase(run);
        if (ours != theirs) {
            // Name the characters that differ.
            for (int i = 0; i < run.size(); ++i) {
                QString one = run.mid(i, run.at(i).isHighSurrogate() ? 2 : 1);
                if (one.size() == 2)
                    ++i;
                const QString a = catalogueUpcase(one), b = upcase(one);
                if (a != b && ++mismatches <= 20)
                    ADD_FAILURE() << "U+" << QString::number(one.toUcs4().value(0), 16).toStdString() << ": ours "
                                  << a.toStdString() << ", catalogue " << b.toStdString();
            }
        }
        run.clear();
    };
    int inRun = 0;
    for (char32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue; // surrogates are no characters
        const char32_t one[1] = {c};
        run += QString::fromUcs4(one, 1);
        if (++inRun == kRun) {
            check();
            inRun = 0;
        }
    }
    check();
    EXPECT_EQ(mismatches, 0);
}

TEST(CatalogueKeyTest, TrailingBlanksDoNotCount)
{
    EXPECT_EQ(catalogueKey("abc  "), "ABC");
    EXPECT_EQ(catalogueKey("  abc"), "  ABC");
    EXPECT_EQ(catalogueKey("a\tb\t"), "A\tB\t"); // only blanks are padding
    EXPECT_EQ(catalogueKey("   "), "");
}
