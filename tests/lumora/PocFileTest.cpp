/*
 * Exercises LoadPoc and SavePoc on real files in a temporary folder. Each test writes raw bytes
 * with writeBytes and calls the loader or saver. It then checks the returned PocData, the exact
 * bytes left on disk, or the errno carried by a thrown PocFileError. Text that is readable but is
 * no valid pin assignment loads as an empty optional; only a file that cannot be read makes the
 * loader throw. Saving rewrites only its own nine keys and keeps every other byte, line ending and
 * comment. When it cannot do that, it refuses with an error and leaves the file untouched.
 */
#include "lumora/PocFile.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;

namespace {

// The eight segment keys with the identity assignment; a header plus these lines, with or without
// an RM line, forms the default data in most cases.
const QByteArray kDefaultPins = "PIN0=0\nPIN1=1\nPIN2=2\nPIN3=3\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n";

// Builds expected data from an eight-entry pin list and a reverse flag, which defaults to 0
// (direct).
PocData pins(std::array<int, 8> p, int rm = 0) { return PocData{p, rm}; }

} // namespace

TEST(PocFile, Acceptance)
{
    struct Case {
        const char *name;
        QByteArray text;
        std::optional<PocData> expected;
    };
    // A default-constructed PocData equals the identity pins with direct mode, as the "default"
    // case shows by loading exactly that text into it.
    const PocData def;
    // Values are cut to their low byte: RM=256 has low byte 0 and stays direct, and PIN3=259 has
    // low byte 3 and matches the identity. Any nonzero RM, such as 2, means reversed, and
    // 4294967299 (2^32 + 3) is refused rather than wrapped to 3. Every one of PIN0 to PIN7 must be
    // present and in 0 to 7, while RM may be missing or junk.
    const Case cases[] = {
        {"default", "[LMPOC]\n" + kDefaultPins + "RM=0\n", def},
        {"reversed, other order", "[LMPOC]\nRM=1\nPIN7=0\nPIN6=1\nPIN5=2\nPIN4=3\nPIN3=4\nPIN2=5\nPIN1=6\nPIN0=7\n",
         pins({7, 6, 5, 4, 3, 2, 1, 0}, 1)},
        {"RM missing is direct", "[LMPOC]\n" + kDefaultPins, def},
        {"RM 2 is reversed", "[LMPOC]\n" + kDefaultPins + "RM=2\n", pins({0, 1, 2, 3, 4, 5, 6, 7}, 1)},
        {"RM 256 is direct (low byte)", "[LMPOC]\n" + kDefaultPins + "RM=256\n", def},
        {"RM junk is direct", "[LMPOC]\n" + kDefaultPins + "RM=yes\n", def},
        {"PIN3 259 is D", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=259\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n", def},
        {"PIN3 missing", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n", std::nullopt},
        {"PIN3 8", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=8\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n", std::nullopt},
        {"PIN3 -1", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=-1\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n", std::nullopt},
        {"PIN3 abc", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=abc\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n", std::nullopt},
        {"PIN3 beyond 32 bits", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=4294967299\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n",
         std::nullopt},
        {"repeated segment still loads", "[LMPOC]\nPIN0=0\nPIN1=0\nPIN2=2\nPIN3=3\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n",
         pins({0, 0, 2, 3, 4, 5, 6, 7})},
        {"first of repeated keys counts", "[LMPOC]\n" + kDefaultPins + "PIN0=9\nRM=1\nRM=0\n",
         pins({0, 1, 2, 3, 4, 5, 6, 7}, 1)},
        {"repeated sections merge", "[LMPOC]\nPIN0=0\nPIN1=1\nPIN2=2\nPIN3=3\n[Other]\nx=1\n[LMPOC]\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n",
         def},
        {"names ignore case, blanks and CR LF, BOM", "\xEF\xBB\xBF; saved by hand\r\n[lmpoc]\r\npin0 = 0\r\nPin1= 1\r\nPIN2 =2\r\nPIN3=3\r\nPIN4=4\r\nPIN5=5\r\nPIN6=6\r\nPIN7=7\r\n",
         def},
        {"no section", "[Other]\n" + kDefaultPins, std::nullopt},
        {"keys outside any section", kDefaultPins, std::nullopt},
        {"empty", "", std::nullopt},
        {"binary junk", QByteArray("\x00\x01[LMPOC]\xff\xfe\n\x00PIN0=0\n", 20) + QByteArray(300, '\x9c'), std::nullopt},
        {"NUL ends the text", QByteArray("[LMPOC]\nPIN0=0\nPIN1=1\n\0PIN2=2\nPIN3=3\nPIN4=4\nPIN5=5\nPIN6=6\nPIN7=7\n", 68),
         std::nullopt},
    };
    // One temporary folder serves all cases, and each case overwrites the same file, so no text
    // from an earlier case survives into a later one.
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("case.poc");
        writeBytes(path, c.text);
        std::optional<PocData> got;
        // Bad content must come back as an empty optional, never as an exception.
        ASSERT_NO_THROW(got = LoadPoc(path));
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->pins, c.expected->pins);
            EXPECT_EQ(got->reverseMode, c.expected->reverseMode);
        }
    }
}

TEST(PocFile, MissingFileReadsAsNoData)
{
    QTemporaryDir dir;
    // A path that does not exist is not an error: it loads as no data, unlike the unreadable cases
    // below.
    EXPECT_EQ(LoadPoc(dir.filePath("none.poc")), std::nullopt);
}

TEST(PocFile, UnreadableThingsReportTheSystemCode)
{
    QTemporaryDir dir;
    const QString big = dir.filePath("big.poc");
    QByteArray text = "[LMPOC]\n" + kDefaultPins;
    // Padding with kPocMaxFileSize comment characters pushes the file past the size limit,
    // although its first lines form a valid section, so the load must refuse on size alone.
    text += QByteArray(int(kPocMaxFileSize), ';');
    writeBytes(big, text);
    const QString fifo = dir.filePath("pipe.poc");
    // A FIFO is neither a folder nor a regular file, and the loader reports it as EINVAL instead
    // of reading from it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case {
        QString path;
        int code;
    } cases[] = {{dir.path(), EISDIR}, {big, EFBIG}, {fifo, EINVAL}, {dir.filePath("big.poc/x.poc"), ENOTDIR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            LoadPoc(c.path);
            ADD_FAILURE() << "no error";
        } catch (const PocFileError &e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

TEST(PocFile, UnreadablePermissions)
{
    // Root passes permission checks, so the EACCES case can only be shown as another user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    QTemporaryDir dir;
    const QString path = dir.filePath("locked.poc");
    writeBytes(path, "[LMPOC]\n" + kDefaultPins);
    // An empty permission set removes read and write for everyone, the owner included.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));
    try {
        LoadPoc(path);
        ADD_FAILURE() << "no error";
    } catch (const PocFileError &e) {
        EXPECT_EQ(e.code(), EACCES);
    }
    // Saving must not replace a file it could not read.
    try {
        SavePoc(path, PocData{});
        ADD_FAILURE() << "no error";
    } catch (const PocFileError &e) {
        EXPECT_EQ(e.code(), EACCES);
    }
}

TEST(PocFile, SaveWritesTheNineKeysInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.poc");
    SavePoc(path, pins({1, 2, 0, 3, 4, 5, 6, 7}, 1));
    // A new file holds the header, then PIN0 to PIN7 in order, then RM, each ending in a single
    // LF, with no BOM or blank line.
    EXPECT_EQ(readBytes(path), "[LMPOC]\nPIN0=1\nPIN1=2\nPIN2=0\nPIN3=3\nPIN4=4\nPIN5=5\nPIN6=6\n"
                               "PIN7=7\nRM=1\n");
    EXPECT_EQ(LoadPoc(path), pins({1, 2, 0, 3, 4, 5, 6, 7}, 1));

    // A repeated segment is saved as it stands.
    SavePoc(path, pins({0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LoadPoc(path), pins({0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PocFile, SaveKeepsEveryLineButItsOwnKeys)
{
    const PocData d = pins({7, 6, 5, 4, 3, 2, 1, 0}, 1);
    // The nine lines the saver writes for d when it fills a section itself.
    const QByteArray nine = "PIN0=7\nPIN1=6\nPIN2=5\nPIN3=4\nPIN4=3\nPIN5=2\nPIN6=1\nPIN7=0\nRM=1\n";
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"comments before, among and after the keys, blank lines, lines without =",
         "; board notes\n\n[Board]\nName=Clock v2\n\n[LMPOC]\n; wired by hand\nRM=2\nPIN7=0\nNote=keep me\n"
         "loose text\nPIN0=6\n\n; last words",
         "; board notes\n\n[Board]\nName=Clock v2\n\n[LMPOC]\n; wired by hand\nRM=1\nPIN7=0\nNote=keep me\n"
         "loose text\nPIN0=7\nPIN1=6\nPIN2=5\nPIN3=4\nPIN4=3\nPIN5=2\nPIN6=1\n\n; last words"},
        {"CR LF, byte order mark, spacing around =",
         "\xEF\xBB\xBF[LMPOC]\r\nPIN0 = 0\r\nPIN1 =1\r\nPIN2= 2\r\nPIN3\t=\t3\r\nPIN4=4\r\nPIN5=5\r\nPIN6=6\r\n"
         "PIN7=7  \r\nRM=0\r\n",
         "\xEF\xBB\xBF[LMPOC]\r\nPIN0 = 7\r\nPIN1 =6\r\nPIN2= 5\r\nPIN3\t=\t4\r\nPIN4=3\r\nPIN5=2\r\nPIN6=1\r\n"
         "PIN7=0  \r\nRM=1\r\n"},
        {"a second [LMPOC] keeps its own lines", "[LMPOC]\n" + kDefaultPins + "RM=0\n[Other]\nx=1\n[LMPOC]\n; copy\nPIN0=3\nY=2\n",
         "[LMPOC]\n" + nine + "[Other]\nx=1\n[LMPOC]\n; copy\nPIN0=7\nY=2\n"},
        {"a header without its ] does not grow", "[LMPOC\n" + kDefaultPins + "RM=0\n", "[LMPOC\n" + nine},
        {"8-bit text elsewhere", "[Info]\nOwner=J\xF6rg\n", "[Info]\nOwner=J\xF6rg\n\n[LMPOC]\n" + nine},
    };
    // In the first case, keys already present are updated where they stand (RM=2 becomes RM=1,
    // PIN0=6 becomes PIN0=7). The missing PIN1 to PIN6 land right after PIN0, ahead of the
    // trailing blank line and comment. In the second case, spacing, tabs, trailing blanks, CR LF
    // and the BOM survive around each new value. A second [LMPOC] has its existing keys updated
    // but gains none. The unclosed "[LMPOC" line still counts as the section, so nothing is
    // appended. A file with no section gets one appended after a blank line, with its 8-bit bytes
    // kept as they were.
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("kept.poc");
        writeBytes(path, c.before);
        // Two saves in a row must give identical bytes: once the first save has placed the nine
        // keys, the second must change nothing.
        for (int round = 0; round < 2; ++round) {
            ASSERT_NO_THROW(SavePoc(path, d));
            EXPECT_EQ(readBytes(path), c.after) << "round " << round;
        }
        // After both rounds the file must still load back to exactly the saved data.
        EXPECT_EQ(LoadPoc(path), d);
    }
}

TEST(PocFile, RefusesToSaveOverWhatItCannotKeep)
{
    // A UTF-16 file and a file with a NUL byte in it hold content the saver cannot keep, so
    // SavePoc must refuse with EILSEQ.
    const QByteArray utf16("\xFF\xFE[\0L\0M\0P\0O\0C\0]\0\n\0", 18);
    const QByteArray nul("[LMPOC]\nPIN0=0\n\0[Other]\nx=1\n", 28);
    QTemporaryDir dir;
    for (const QByteArray &old : {utf16, nul}) {
        const QString path = dir.filePath("refused.poc");
        writeBytes(path, old);
        try {
            SavePoc(path, PocData{});
            ADD_FAILURE() << "saved over it";
        } catch (const PocFileError &e) {
            EXPECT_EQ(e.code(), EILSEQ);
            // The message must name the refused file.
            EXPECT_TRUE(e.reason().contains(path)) << e.reason().toStdString();
        }
        // A refused save leaves the old bytes exactly as they were.
        EXPECT_EQ(readBytes(path), old);
    }
}

TEST(PocFile, LongNamesSaveEveryTime)
{
    QTemporaryDir dir;
    // The name fits the file system, a temporary name beside it would not.
    const QString path = dir.filePath(QString(250, 'n'));
    writeBytes(path, "[LMPOC]\nRM=1\n" + kDefaultPins + "[Other]\nkeep=1\n");
    // Three saves in a row, one of them back to the defaults, must each succeed on the long name
    // and load back exactly.
    for (const PocData &d : {pins({7, 6, 5, 4, 3, 2, 1, 0}), PocData{}, pins({1, 0, 2, 3, 4, 5, 6, 7}, 1)}) {
        ASSERT_NO_THROW(SavePoc(path, d));
        EXPECT_EQ(LoadPoc(path), d);
    }
    // The section after [LMPOC] survives every save.
    EXPECT_TRUE(readBytes(path).endsWith("[Other]\nkeep=1\n"));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Hidden entries are listed too, so any helper file left by a save would show up here.
    EXPECT_EQ(left, QStringList({QString(250, 'n')})) << "no temporary file is left behind";
}

TEST(PocFile, SavesAWritableFileInAFolderTheUserCannotWrite)
{
    if (const QString why = unprivileged::whyNot(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    // The folder is closed to the unprivileged user while the file itself is handed to that user,
    // so a save that needed a new entry in the folder would fail.
    ASSERT_TRUE(unprivileged::shutToUser(dir.path()));
    const QString path = dir.filePath("board.poc");
    writeBytes(path, "[LMPOC]\n" + kDefaultPins + "RM=0\n");
    ASSERT_TRUE(unprivileged::giveToUser(path));
    // The save runs as that user: the lambda returns 0 on success or else the PocFileError code,
    // and the ASSERT below requires the run to report a result at all.
    const std::optional<int> code = unprivileged::run([&path] {
        try {
            SavePoc(path, pins({7, 6, 5, 4, 3, 2, 1, 0}, 1));
            return 0;
        } catch (const PocFileError &e) {
            return e.code();
        }
    });
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    // Back as the test's own user, the file must hold the new data.
    EXPECT_EQ(LoadPoc(path), pins({7, 6, 5, 4, 3, 2, 1, 0}, 1));
}

TEST(PocFile, FailedSaveGivesTheSystemCode)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file.poc");
    writeBytes(file, "x");
    struct Case {
        QString path;
        int code;
    } cases[] = {{dir.filePath("no/such/dir.poc"), ENOENT}, {file + "/x.poc", ENOTDIR}, {dir.path(), EISDIR}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            SavePoc(c.path, PocData{});
            ADD_FAILURE() << "no error";
        } catch (const PocFileError &e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}
