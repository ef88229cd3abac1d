#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/Unprivileged.h"
#include "ui/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList entries(const QString &dir)
{
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(SafeSave, ReplacesNewAndExistingFilesAndFollowsLinks)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt");
    const QString real = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    writeBytes(real, "old content that is longer than the new one");
    ASSERT_TRUE(QFile::link(real, link));

    for (const QString &path : {plain, plain, link}) {
        SCOPED_TRACE(path.toStdString());
        safesave::Error e;
        ASSERT_TRUE(safesave::writeFile(path, "new", &e)) << e.text.toStdString();
        EXPECT_EQ(readBytes(path), "new");
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readBytes(real), "new");
    EXPECT_EQ(entries(dir.path()), QStringList({"link.txt", "plain.txt", "real.txt"}));
}

TEST(SafeSave, LongNamesSaveAgainAndAgainAtomicallyKeepingTheirMode)
{
    QTemporaryDir dir;
    // Fits the file system (255), but a temporary name beside it does not.
    for (int length : {248, 250, 255}) {
        SCOPED_TRACE(length);
        const QString path = dir.filePath(QString(length, 'n'));
        for (const QByteArray &content : {QByteArray("first"), QByteArray("second, longer"), QByteArray("3")}) {
            safesave::Error e;
            ASSERT_TRUE(safesave::writeFile(path, content, &e)) << e.code << " " << e.text.toStdString();
            EXPECT_EQ(readBytes(path), content);
            if (content == "first") {
                ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ReadGroup));
            }
        }
        EXPECT_EQ(modeOf(path), mode_t(0640));
        EXPECT_EQ(entries(dir.path()), QStringList({QString(length, 'n')})) << "no temporary file is left";
        QFile::remove(path);
    }
}

TEST(SafeSave, FailuresGiveTheSystemCodeAndTouchNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file.txt");
    writeBytes(file, "keep");
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        QString path;
        int code;
    } cases[] = {
        {dir.path(), EISDIR},
        {dir.filePath("no/such/file.txt"), ENOENT},
        {file + "/x.txt", ENOTDIR},
        {dir.filePath(QString(256, 'x')), ENAMETOOLONG},
        {fifo, EINVAL},
        {QString(), ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        safesave::Error e;
        EXPECT_FALSE(safesave::writeFile(c.path, "new", &e));
        EXPECT_EQ(e.code, c.code);
        EXPECT_FALSE(e.text.isEmpty());
    }
    EXPECT_EQ(readBytes(file), "keep");
    EXPECT_EQ(entries(dir.path()), QStringList({"file.txt", "pipe"}));
}

TEST(SafeSave, CopiesAFileInChunksAndKeepsTheTargetWhenTheSourceIsMissing)
{
    QTemporaryDir dir;
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    const QString source = dir.filePath("source.bin");
    const QString target = dir.filePath(QString(252, 't'));
    writeBytes(source, big);
    writeBytes(target, "old");

    safesave::Error e;
    EXPECT_FALSE(safesave::copyFile(dir.filePath("missing"), target, &e));
    EXPECT_EQ(e.code, ENOENT);
    EXPECT_EQ(readBytes(target), "old");

    ASSERT_TRUE(safesave::copyFile(source, target, &e)) << e.text.toStdString();
    EXPECT_EQ(readBytes(target), big);
    EXPECT_EQ(readBytes(source), big);
}

// A folder the user may not write, holding a file the user may write.
TEST(SafeSave, WritesInPlaceWhereTheFolderTakesNoNewFiles)
{
    if (const QString why = unprivileged::whyNot(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(unprivileged::shutToUser(dir.path()));
    const QString shortName = dir.filePath("mine.txt");
    const QString longName = dir.filePath(QString(250, 'm'));
    const QString notMine = dir.filePath("root.txt");
    for (const QString &p : {shortName, longName}) {
        writeBytes(p, "old content, longer than the new");
        ASSERT_TRUE(unprivileged::giveToUser(p));
    }
    writeBytes(notMine, "root's");

    struct Case {
        QString path;
        int code; // 0: saved
    } cases[] = {
        {shortName, 0},
        {longName, 0},
        {notMine, EACCES},
        {dir.filePath("new.txt"), EACCES},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const std::optional<int> got = unprivileged::run([&c] {
            safesave::Error e;
            for (int round = 0; round < 2; ++round) {
                if (!safesave::writeFile(c.path, "saved", &e))
                    return e.code;
            }
            return 0;
        });
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.code);
        if (c.code == 0) {
            EXPECT_EQ(readBytes(c.path), "saved");
        }
    }
    EXPECT_EQ(readBytes(notMine), "root's");
    EXPECT_EQ(entries(dir.path()), QStringList({"mine.txt", QString(250, 'm'), "root.txt"}));
}

// A shared folder with the sticky bit: new files may be made there, but
// another user's file may only be written, not replaced.
TEST(SafeSave, WritesInPlaceWhereAnotherUsersFileMayNotBeReplaced)
{
    if (const QString why = unprivileged::whyNot(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QString shared = dir.filePath("shared.txt");
    writeBytes(shared, "root's old content");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0666), 0);
    const std::optional<int> got = unprivileged::run([&shared] {
        safesave::Error e;
        return safesave::writeFile(shared, "saved", &e) ? 0 : e.code;
    });
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, 0);
    EXPECT_EQ(readBytes(shared), "saved");
    EXPECT_EQ(entries(dir.path()), QStringList({"shared.txt"}));
}
