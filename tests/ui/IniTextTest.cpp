/*
 * Checks IniText, which reads and edits INI text as raw bytes, through tables of cases. parse()
 * takes the bytes and can refuse them with a reason, value() looks up a key in a section,
 * setValue() edits or adds a key, and toBytes() returns the text. Each case builds a fresh
 * IniText, so no state carries from one case to the next. The edit cases require that every byte
 * outside the changed value survives exactly, and that saving a second time changes nothing.
 */
#include "support/QtPrinters.h"
#include "ui/IniText.h"

#include <gtest/gtest.h>

namespace {

// Parses into a throwaway IniText and returns the lookup. A parse failure is only a non-fatal
// expectation, so the lookup still runs and both results are reported.
std::optional<QByteArray> valueIn(const QByteArray &text, const char *section, const char *key)
{
    IniText ini;
    EXPECT_TRUE(ini.parse(text));
    return ini.value(section, key);
}

} // namespace

TEST(IniText, ReadsAsCommonReadersDo)
{
    // Section and key names match regardless of case and surrounding blanks ("[ a ]" is found as
    // A). The first of two repeated keys wins. A repeated header continues the same section, so in
    // that case the later [A] supplies "2".
    struct Case {
        const char *name;
        QByteArray text;
        const char *section;
        const char *key;
        std::optional<QByteArray> expected;
    } cases[] = {
        {"plain", "[A]\nk=v\n", "A", "k", "v"},
        {"case and blanks", "[ a ]\r\n  K  =  two words  \r\n", "A", "k", "two words"},
        {"BOM", "\xEF\xBB\xBF[A]\nk=v\n", "A", "k", "v"},
        {"first of repeated counts", "[A]\nk=1\nk=2\n", "A", "k", "1"},
        {"repeated sections read as one", "[A]\nx=1\n[B]\nk=b\n[A]\nk=2\n", "A", "k", "2"},
        {"other section", "[B]\nk=1\n", "A", "k", std::nullopt},
        {"before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
        {"comment", "[A]\n;k=1\n#k=2\n", "A", "k", std::nullopt},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"lone CR ends a line", "[A]\rk=v\rj=w", "A", "j", "w"},
        {"8-bit bytes kept", "[A]\nk=/d\xE9j\xE0\n", "A", "k", "/d\xE9j\xE0"},
        {"header without ]", "[A]\nk=1\n[B\nk=2\n", "B", "k", "2"},
        {"no equals sign", "[A]\njust text\n", "A", "just text", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // std::nullopt means the key must be absent, which differs from an empty value that is
        // present as "".
        EXPECT_EQ(valueIn(c.text, c.section, c.key), c.expected);
    }
}

TEST(IniText, ChangesOnlyTheValuesItSets)
{
    struct Case {
        const char *name;
        QByteArray before;
        // Replacement keeps the blanks around = and the value, and the line ending. It rewrites k
        // in every [A]/[a] block. A missing key goes after the section's last key, ahead of
        // trailing comments. A missing section is appended after a blank line, in the file's own
        // line ending.
        QByteArray after; // k set to "new" in [A]
    } cases[] = {
        {"spacing and CR LF kept", "; top\r\n[A]\r\n  k  =  old  \r\nz=1\r\n", "; top\r\n[A]\r\n  k  =  new  \r\nz=1\r\n"},
        {"BOM, comments, blank lines and other sections",
         "\xEF\xBB\xBF# c\n\n[B]\nk=b\n\n[A]\nk=old\n; tail\n", "\xEF\xBB\xBF# c\n\n[B]\nk=b\n\n[A]\nk=new\n; tail\n"},
        {"every occurrence, the second section's other lines kept", "[A]\nk=1\n[a]\n; note\nk=2\nx y\n",
         "[A]\nk=new\n[a]\n; note\nk=new\nx y\n"},
        {"missing key after the section's last key", "[A]\nx=1\n; about B\n\n[B]\ny=2\n",
         "[A]\nx=1\nk=new\n; about B\n\n[B]\ny=2\n"},
        {"missing key in an empty section", "[A]\n[B]\n", "[A]\nk=new\n[B]\n"},
        {"missing section, last line without end", "; only a comment", "; only a comment\n\n[A]\nk=new\n"},
        {"missing section, CR LF file", "[B]\r\ny=2\r\n", "[B]\r\ny=2\r\n\r\n[A]\r\nk=new\r\n"},
        {"new file", "", "[A]\nk=new\n"},
        {"header without ] is a section", "[A\nk=old\n", "[A\nk=new\n"},
        {"8-bit bytes elsewhere kept", "[A]\nk=old\np=\xE9\xFF\n", "[A]\nk=new\np=\xE9\xFF\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        IniText ini;
        ASSERT_TRUE(ini.parse(c.before));
        ASSERT_TRUE(ini.setValue("A", "k", "new"));
        EXPECT_EQ(ini.toBytes(), c.after);
        // A second save changes nothing more.
        IniText again;
        // Reparsing the output and setting the same value again must give identical bytes, so an
        // appended key or section is found rather than added twice.
        ASSERT_TRUE(again.parse(ini.toBytes()));
        ASSERT_TRUE(again.setValue("A", "k", "new"));
        EXPECT_EQ(again.toBytes(), c.after);
    }
}

TEST(IniText, AValueNeverMakesKeysOfItsOwn)
{
    IniText ini;
    ASSERT_TRUE(ini.parse("[Options]\nDBPath=/db\n"));
    // The explicit length 4 is needed: the plain constructor would stop at the zero byte and drop
    // "b".
    for (const QByteArray &bad : {QByteArray("/tmp/x\n[SysImport]\nSysImportEnable=1"), QByteArray("/a\rb"),
                                  QByteArray("/a\0b", 4)}) {
        // Each bad value holds a line break, a CR or a zero byte, any of which could start a line
        // of its own. Both an existing key and a new one must refuse it.
        EXPECT_FALSE(ini.setValue("Options", "DBPath", bad));
        EXPECT_FALSE(ini.setValue("Options", "LogPath", bad));
    }
    EXPECT_EQ(ini.toBytes(), "[Options]\nDBPath=/db\n");
}

TEST(IniText, RefusesTextItCannotKeep)
{
    // The sizes are given explicitly because each array holds zero bytes. The first two begin with
    // a two-byte mark, one in each order. The third has a zero byte between lines.
    const QByteArray refused[] = {
        QByteArray("\xFF\xFE[\0A\0]\0", 8),
        QByteArray("\xFE\xFF\0[\0A\0]", 8),
        QByteArray("[A]\nk=1\n\0[B]\nj=2\n", 18),
    };
    for (const QByteArray &bytes : refused) {
        IniText ini;
        QString why;
        // A refusal must give a reason and leave the object empty, so toBytes() can never write
        // back a partial copy.
        EXPECT_FALSE(ini.parse(bytes, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(ini.toBytes(), QByteArray());
    }
}
