// What a cell shows for a number under its format code.
#include "formats/XlsFormat.h"

#include <QLocale>
#include <cmath>
#include <vector>
#include <gtest/gtest.h>

namespace {

struct Case {
    double value;
    const char *code;
    const char *c;  // shown in the C locale
    const char *de; // shown in German regional settings
};

class Shown : public ::testing::TestWithParam<Case> {};

TEST_P(Shown, InBothLocales)
{
    const Case &k = GetParam();
    EXPECT_EQ(XlsFormat::formatNumber(k.value, QString::fromUtf8(k.code), QLocale::c()), QString::fromUtf8(k.c));
    EXPECT_EQ(XlsFormat::formatNumber(k.value, QString::fromUtf8(k.code), QLocale(QLocale::German, QLocale::Germany)),
              QString::fromUtf8(k.de));
}

const Case kCases[] = {
    {0, "General", "0", "0"},
    {-42, "General", "-42", "-42"},
    {0.1 + 0.2, "General", "0.3", "0,3"},
    {1.0 / 3, "General", "0.333333333333333", "0,333333333333333"},
    {123456789012345, "General", "123456789012345", "123456789012345"},
    {1e15, "General", "1E+15", "1E+15"},
    {-1.5e-7, "General", "-1.5E-07", "-1,5E-07"},
    {-0.0, "General", "0", "0"},
    {-99999999999999, "General", "-99999999999999", "-99999999999999"},
    {1e22, "#,##0", "10,000,000,000,000,000,000,000", "10.000.000.000.000.000.000.000"},
    {-1234.567, "#,##0.00", "-1,234.57", "-1.234,57"},
    {2.5, "0", "3", "3"},
    {-2.5, "0", "-3", "-3"},
    {2.5, "0.00", "2.50", "2,50"},
    {-0.001, "0.00", "0.00", "0,00"},
    {1234567.891, "#,##0", "1,234,568", "1.234.568"},
    {1234.5, "#,##0.00", "1,234.50", "1.234,50"},
    {0.125, "0%", "13%", "13%"},
    {0.12345, "0.00%", "12.35%", "12,35%"},
    {12345.678, "0.00E+00", "1.23E+04", "1,23E+04"},
    {0.000123, "0.00E+00", "1.23E-04", "1,23E-04"},
    {-3.5, "0.0;(0.0)", "(3.5)", "(3,5)"},
    {0, "0.0;-0.0;\"zero\"", "zero", "zero"},
    {7, "\"Qty \"0", "Qty 7", "Qty 7"},
    {1234.5, "[$€-407] #,##0.00", "€ 1,234.50", "€ 1.234,50"},
    {1234.5, "#,##0.00 [$€-407]", "1,234.50 €", "1.234,50 €"},
    {-1234.5, "\"$\"#,##0_);[Red](\"$\"#,##0)", "($1,235)", "($1.235)"},
    {1500000, "#,##0,", "1,500", "1.500"},
    {45306, "yyyy-mm-dd", "2024-01-15", "2024-01-15"},
    {45306, "dd.mm.yyyy", "15.01.2024", "15.01.2024"},
    {45306.75, "m/d/yyyy h:mm", "1/15/2024 18:00", "1/15/2024 18:00"},
    {45306.75, "h:mm AM/PM", "6:00 PM", "6:00 PM"},
    {0.5208333333333334, "hh:mm:ss", "12:30:00", "12:30:00"},
    {1.5, "[h]:mm", "36:00", "36:00"},
    {60, "yyyy-mm-dd", "1900-02-29", "1900-02-29"}, // the spreadsheet's phantom leap day
    {59, "yyyy-mm-dd", "1900-02-28", "1900-02-28"},
    {61, "yyyy-mm-dd", "1900-03-01", "1900-03-01"},
    {45306, "d-mmm-yy", "15-Jan-24", "15-Jan.-24"},
    {12.5, "@", "12.5", "12,5"},
    {1.5, "# ?/?", "1 1/2", "1 1/2"},
    {0.75, "# ?" "?/?" "?", "3/4", "3/4"}, // split so "??/" is no trigraph
    {-2.3333333, "# ?/?", "-2 1/3", "-2 1/3"},
    {3, "# ?/?", "3", "3"},
    {0.2, "?/?", "1/5", "1/5"},
    // Without a whole part the fraction is the whole value; with one, the
    // rest. A fixed denominator rounds to it.
    {5.5, "?/?", "11/2", "11/2"},
    {3.14159, "?/?", "22/7", "22/7"},
    {-2.75, "?/?", "-11/4", "-11/4"},
    {3.14159, "?" "?/?" "?", "311/99", "311/99"},
    {5.5, "?" "?" "?" "?" "?/?" "?" "?" "?" "?", "11/2", "11/2"},
    {0, "?/?", "0", "0"},
    {5.5, "0 ?/4", "5 2/4", "5 2/4"},
    {-5.5, "0 ?/4", "-5 2/4", "-5 2/4"},
    {0.25, "0 ?/4", "0 1/4", "0 1/4"},
    {0.25, "# ?/4", "1/4", "1/4"},
    {5.9, "# ?/4", "6", "6"},
    {5.5, "?/4", "22/4", "22/4"},
    {1.1, "# ?/10", "1 1/10", "1 1/10"},
    {2.0625, "# ?" "?/16", "2 1/16", "2 1/16"},
    // Past what a double holds of a fraction: the value, whole, never an
    // overflowed integer.
    {1e10, "0 ?/4", "10000000000", "10000000000"},
    {1e19, "# ?" "?/?" "?", "10000000000000000000", "10000000000000000000"},
    {-1e19, "# ?" "?/?" "?", "-10000000000000000000", "-10000000000000000000"},
    {1e17, "?/?", "100000000000000000", "100000000000000000"},
    {1e19, "000-0000", "1000000000000000-0000", "1000000000000000-0000"},
    {5551234, "[<=9999999]###-####;(###) ###-####", "555-1234", "555-1234"},
    {12345, "000-000", "012-345", "012-345"},
    {1234567, "00-00", "12345-67", "12345-67"},
};

INSTANTIATE_TEST_SUITE_P(Formats, Shown, ::testing::ValuesIn(kCases));

TEST(Formats, BuiltinsAndDates)
{
    EXPECT_EQ(XlsFormat::builtinFormat(4), "#,##0.00");
    EXPECT_EQ(XlsFormat::builtinIndex("0%"), 9);
    EXPECT_EQ(XlsFormat::builtinIndex("0.000"), -1);
    EXPECT_TRUE(XlsFormat::isDateFormat(XlsFormat::builtinFormat(14)));
    EXPECT_TRUE(XlsFormat::isDateFormat("[h]:mm:ss"));
    EXPECT_FALSE(XlsFormat::isDateFormat("\"d\"0.00"));
    EXPECT_FALSE(XlsFormat::isDateFormat("#,##0"));
    // 1904 dates count from 1 January 1904.
    EXPECT_EQ(XlsFormat::formatNumber(0, "yyyy-mm-dd", QLocale::c(), true), "1904-01-01");
}

// A reader formats every number into one buffer: nothing of a longer text
// shown before may stay behind, whichever way the number is formatted.
TEST(Formats, IntoOneBufferLeavesNothingOfTheTextBefore)
{
    const XlsFormat::NumberFormat general("General"), grouped("#,##0.00"), dated("yyyy-mm-dd");
    QString out;
    struct Step {
        const XlsFormat::NumberFormat &format;
        double value;
        const char *shown;
    } steps[] = {
        {grouped, 1234567.5, "1,234,567.50"}, {general, 7, "7"},      {grouped, -0.5, "-0.50"},
        {general, 0.25, "0.25"},              {dated, 45306, "2024-01-15"}, {grouped, 0, "0.00"},
        {general, -12, "-12"},
    };
    for (const Step &s : steps) {
        s.format.formatTo(s.value, out, QLocale::c());
        EXPECT_EQ(out, QString::fromLatin1(s.shown)) << s.value;
        EXPECT_EQ(s.format.format(s.value, QLocale::c()), out);
    }
}

// The closest fraction, found without trying every denominator, against
// trying every one.
TEST(Formats, ClosestFractionMatchesTryingEveryDenominator)
{
    std::vector<double> xs;
    for (int i = 0; i <= 1000; ++i)
        xs.push_back(i / 1000.0);
    for (double x : {1e-9, 0.00005, 0.00009, 0.3333333333, 0.14159265358979, 0.999999, 0.5000001, 0.7182818284})
        xs.push_back(x);
    quint64 seed = 7;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        xs.push_back(double(seed >> 11) / double(1ULL << 53));
    }
    int wrong = 0;
    for (const qint64 maxDen : {1, 9, 99, 999, 9999}) {
        for (const double x : xs) {
            qint64 bestN = 0, bestD = 1;
            double bestErr = x;
            for (qint64 d = 1; d <= maxDen && bestErr > 0; ++d) {
                const qint64 n = std::llround(x * double(d));
                const double err = std::fabs(x - double(n) / double(d));
                if (err < bestErr - 1e-12) {
                    bestErr = err;
                    bestN = n;
                    bestD = d;
                }
            }
            qint64 n = -1, d = -1;
            XlsFormat::closestFraction(x, maxDen, n, d);
            const double err = std::fabs(x - double(n) / double(d));
            if (d < 1 || d > maxDen || std::fabs(err - bestErr) > 1e-12 || (bestN != 0 && d != bestD)) {
                if (++wrong < 10)
                    ADD_FAILURE() << "x=" << x << " up to " << maxDen << ": " << n << "/" << d << ", trying every one "
                                  << bestN << "/" << bestD;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    // As shown: four-digit denominators.
    EXPECT_EQ(XlsFormat::formatNumber(3.14159265358979, "# ???\?/????", QLocale::c()), "3 16/113");
    EXPECT_EQ(XlsFormat::formatNumber(0.5, "# ?/?", QLocale::c()), "1/2");
}

} // namespace
