// Name-list files in the encodings people save them in: each must load as
// the names that were typed, so that Extract Param finds them.
#include "common/TextSearch.h"
#include "tools/NameListFile.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Encodes s as UTF-16 in the given byte order with a byte-order mark in front, the way an editor
// saves such a file.
QByteArray utf16(QStringEncoder::Encoding e, const QString &s)
{
    QStringEncoder enc(e, QStringEncoder::Flag::WriteBom);
    return enc.encode(s);
}

// Each case writes raw bytes to the same file and expects ReadNameListFile to return exactly the
// text the bytes were made from, line endings included.
TEST(NameListFile, LoadsTheEncodingsListsAreSavedIn)
{
    const QString units = QString::fromUtf8("мА\nВ\n");
    const QString prefixed = QString::fromUtf8("мкА\nкОм\nмВ\n");
    const QString words = QString::fromUtf8("Напряжение\nТок потребления\nЧастота\n");
    const struct {
        const char *what;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"UTF-8", units.toUtf8(), units},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + units.toUtf8(), units},
        {"UTF-16LE with BOM", utf16(QStringEncoder::Utf16LE, units), units},
        {"UTF-16BE with BOM", utf16(QStringEncoder::Utf16BE, prefixed), prefixed},
        {"Windows-1251 units", QByteArray::fromHex("ecc00ac20a"), units},
        {"KOI8-R units", QByteArray::fromHex("cde10af70a"), units},
        {"Windows-1251 prefixed units", QByteArray::fromHex("eceac00aeaceec0aecc20a"), prefixed},
        {"KOI8-R prefixed units", QByteArray::fromHex("cdcbe10acbefcd0acdf70a"), prefixed},
        {"Windows-1251 words",
         QByteArray::fromHex("cde0eff0ffe6e5ede8e50ad2eeea20efeef2f0e5e1ebe5ede8ff0ad7e0f1f2eef2e00a"), words},
        {"KOI8-R words",
         QByteArray::fromHex("eec1d0d2d1d6c5cec9c50af4cfcb20d0cfd4d2c5c2ccc5cec9d10afec1d3d4cfd4c10a"), words},
        {"Latin 8-bit", QByteArray("\xB5" "A\r\nOhm\r\n"), QString::fromUtf8("µA\r\nOhm\r\n")},
    };
    // One temporary folder serves all cases, and it is removed with its file when dir goes out of
    // scope.
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const QString path = dir.filePath("names.txt");
        QFile f(path);
        // Truncate matters here: a shorter case must not keep the tail of a longer one written
        // before it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        QString text, error;
        ASSERT_TRUE(ReadNameListFile(path, text, error)) << c.what << error.toStdString();
        // The comparison is exact, so a byte-order mark left in the text or a changed line ending
        // fails the case.
        EXPECT_EQ(text, c.text) << c.what;
    }
}

// Two short words the detector cannot place: the system's 8-bit encoding
// decides.
TEST(NameListFile, WithoutADetectedEncodingTheFallbackReads)
{
    const QByteArray koi8 = QByteArray::fromHex("b3cdcb0ae9cec40a"); // "Ёмк", "Инд"
    // The fallback encoding is the second argument, so the same bytes read differently under each
    // name.
    EXPECT_EQ(DecodeNameList(koi8, "KOI8-R"), QString::fromUtf8("Ёмк\nИнд\n"));
    EXPECT_EQ(DecodeNameList(koi8, "WINDOWS-1252"), QString::fromUtf8("³ÍË\néÎÄ\n"));
    // An encoding the system names but iconv does not know: bytes kept as Latin-1.
    EXPECT_EQ(DecodeNameList(koi8, "NO-SUCH-CODE"), QString::fromLatin1(koi8));
}

// The loaded names feed ExtractParamValue directly, and each unit found in a text comes back with
// the number before it, with or without a space.
TEST(NameListFile, ALoadedWindows1251ListExtractsItsUnits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("units.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromHex("c20aecc00a")); // "В", "мА"
    f.close();
    QString names, error;
    ASSERT_TRUE(ReadNameListFile(path, names, error));
    EXPECT_EQ(ExtractParamValue(QString::fromUtf8("Ток 20 мА"), names), QString::fromUtf8("20 мА"));
    EXPECT_EQ(ExtractParamValue(QString::fromUtf8("Питание 5В"), names), QString::fromUtf8("5В"));
}

} // namespace
