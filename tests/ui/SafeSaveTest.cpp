/*
 * Exercises safesave::writeFile and copyFile on real files in temporary folders. The cases cover
 * replacing new, existing and symlinked files; names too long for a temporary file beside them;
 * failures that must report the errno and leave the folder untouched; and chunked copies. Other
 * cases force a save in place, because the folder takes no new files or a sticky folder forbids
 * replacing another user's file. A full disk is simulated by a forked child with RLIMIT_FSIZE, so
 * a write stops short with EFBIG. Listing the folder afterwards shows that no temporary file
 * remained.
 */
#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/Unprivileged.h"
#include "ui/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QStringList entries(const QString &dir)
{
    // Hidden and system entries are included and the list is sorted, so any leftover temporary
    // file shows in comparisons whatever the directory order.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.sort();
    return names;
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits together with setuid, setgid and sticky, dropping the file type. A
    // failed stat leaves st zeroed, giving 0.
    return st.st_mode & 07777;
}

} // namespace

TEST(SafeSave, ReplacesNewAndExistingFilesAndFollowsLinks)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.txt");
    const QString real = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    // The old content is longer than "new", so a save that overwrote without truncating would
    // leave a tail behind.
    writeBytes(real, "old content that is longer than the new one");
    ASSERT_TRUE(QFile::link(real, link));

    // plain is listed twice: the first save creates it and the second replaces it. Saving through
    // link must write real.txt and leave link a symlink.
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
        // After the first round the mode becomes 0640 (owner read/write, group read), and the
        // later saves must carry that mode over.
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
        // Removing the file keeps the next length's listing down to its own name.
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
    // Each path fails for its own reason: the folder itself, a missing parent, a regular file used
    // as a folder, and a 256-character name past the 255 limit. A FIFO is expected to give EINVAL,
    // and the empty path ENOENT.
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
    // After every failure the existing file still reads "keep" and only the two starting entries
    // remain.
    EXPECT_EQ(readBytes(file), "keep");
    EXPECT_EQ(entries(dir.path()), QStringList({"file.txt", "pipe"}));
}

TEST(SafeSave, CopiesAFileInChunksAndKeepsTheTargetWhenTheSourceIsMissing)
{
    QTemporaryDir dir;
    // 3 MiB plus 17 is odd, so it is no multiple of any power-of-two chunk size and the last chunk
    // is partial.
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 251);
    const QString source = dir.filePath("source.bin");
    // With 252 characters, any temporary name more than three characters longer would pass 255.
    const QString target = dir.filePath(QString(252, 't'));
    writeBytes(source, big);
    writeBytes(target, "old");

    safesave::Error e;
    // A missing source must report ENOENT before the target is touched, so "old" survives.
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
    // The unprivileged user cannot add files here, but is given each file below, so only writing
    // in place can succeed.
    ASSERT_TRUE(unprivileged::shutToUser(dir.path()));
    const QString shortName = dir.filePath("mine.txt");
    const QString longName = dir.filePath(QString(250, 'm'));
    const QString notMine = dir.filePath("root.txt");
    for (const QString &p : {shortName, longName}) {
        writeBytes(p, "old content, longer than the new");
        ASSERT_TRUE(unprivileged::giveToUser(p));
    }
    // Left with the test's own user, so the unprivileged child may not write it.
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
            // Two rounds, so a second save over the first's in-place result must also work.
            for (int round = 0; round < 2; ++round) {
                if (!safesave::writeFile(c.path, "saved", &e))
                    return e.code;
            }
            return 0;
        });
        // run gives no value when the child could not be run.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.code);
        if (c.code == 0) {
            EXPECT_EQ(readBytes(c.path), "saved");
        }
    }
    EXPECT_EQ(readBytes(notMine), "root's");
    // No new.txt and no temporary file appear; root.txt is unchanged.
    EXPECT_EQ(entries(dir.path()), QStringList({"mine.txt", QString(250, 'm'), "root.txt"}));
}

// A shared folder with the sticky bit: new files may be made there, but
// another user's file may only be written, not replaced.
TEST(SafeSave, WritesInPlaceWhereAnotherUsersFileMayNotBeReplaced)
{
    if (const QString why = unprivileged::whyNot(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    // 01777 lets every user create files and sets the sticky bit, so only a file's owner may
    // rename over it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QString shared = dir.filePath("shared.txt");
    writeBytes(shared, "root's old content");
    // 0666 lets the other user write the file, though the sticky folder forbids replacing it.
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

namespace {

// Runs `work` in a forked child whose files may grow to `limit` bytes at
// most (a full disk, as the writing code sees it: the write stops short
// with EFBIG). With `asUser` the child also drops to the unprivileged user.
// Returns the child's result, or -1 when it could not run.
int withFileSizeLimit(rlim_t limit, bool asUser, const std::function<int()> &work)
{
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of killing the child.
    const auto limited = [limit, &work] {
        ::signal(SIGXFSZ, SIG_IGN);
        // Equal soft and hard limits, so the child cannot raise its own.
        const rlimit rl{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &rl) != 0)
            return 253;
        return work();
    };
    if (asUser)
        return unprivileged::run(limited).value_or(-1);
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
        ::_exit(limited() & 0xFF);
    int status = 0;
    // A failed wait or a child ended by a signal gives -1.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

QByteArray pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

} // namespace

// A full disk: the save says so and the old file stays whole, however small
// the new content (a small one used to sit in a buffer until after the
// last check).
TEST(SafeSave, AFullDiskFailsTheSaveAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QByteArray old = pattern(5000, 'a');
    struct Case {
        const char *what;
        int newSize;
        rlim_t limit;
        bool copy; // through copyFile rather than writeFile
    } cases[] = {
        {"1,000 bytes, room for 100", 1000, 100, false},
        {"16 KB, room for 4 KB", 16 * 1024, 4096, false},
        {"3 MB, room for 1 MB", 3 << 20, 1 << 20, false},
        {"copied, 1,000 bytes, room for 100", 1000, 100, true},
        {"copied, 3 MB, room for 1 MB", 3 << 20, 1 << 20, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = dir.filePath("keep.bin");
        const QString fresh = dir.filePath("fresh.bin");
        // The source sits in the system temporary folder, named by pid, so it stays out of dir's
        // listing. It is written by the parent, which has no size limit.
        const QString source = QDir(QDir::tempPath()).filePath(QString("safesave-source-%1").arg(::getpid()));
        writeBytes(target, old);
        const QByteArray content = pattern(c.newSize, 'A');
        if (c.copy)
            writeBytes(source, content);
        // Both an existing target and a fresh path must fail; neither may leave a file behind.
        for (const QString &path : {target, fresh}) {
            const int code = withFileSizeLimit(c.limit, false, [&] {
                safesave::Error e;
                const bool ok = c.copy ? safesave::copyFile(source, path, &e) : safesave::writeFile(path, content, &e);
                // 252 marks a failure with no message, so only a real EFBIG code with text
                // matches.
                return ok ? 0 : e.text.isEmpty() ? 252 : e.code;
            });
            EXPECT_EQ(code, EFBIG) << path.toStdString();
        }
        QFile::remove(source);
        EXPECT_TRUE(readBytes(target) == old) << "the old file was changed";
        EXPECT_EQ(entries(dir.path()), QStringList({"keep.bin"})) << "no new file, no temporary file";
    }
}

// Written in place (the folder takes no new files): a write that fails puts
// the old content back, and a save that could not put it back is not tried.
TEST(SafeSave, AFailedWriteInPlacePutsTheOldContentBack)
{
    if (const QString why = unprivileged::whyNot(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    // dir is closed to the user. keep is the user's own and serves as the child's temporary
    // folder. closed is a temporary folder the user cannot write.
    QTemporaryDir dir, keep, closed;
    ASSERT_TRUE(unprivileged::shutToUser(dir.path()));
    ASSERT_TRUE(unprivileged::giveToUser(keep.path()));
    ASSERT_TRUE(unprivileged::shutToUser(closed.path()));
    const QString path = dir.filePath("out.xls");
    struct Case {
        const char *what;
        int oldSize, newSize;
        rlim_t limit;
        QString keepIn; // the temporary folder of the child
        int code;       // 0: saved
    } cases[] = {
        {"the disk fills up half way", 2000, 5000, 3000, keep.path(), EFBIG},
        {"no room even for a copy of the old content", 5000, 1000, 3000, keep.path(), EFBIG},
        {"a temporary folder that takes no copy", 2000, 1000, RLIM_INFINITY, closed.path(), EACCES},
        {"room enough", 2000, 1000, RLIM_INFINITY, keep.path(), 0},
        {"room enough, a longer file", 2000, 5000, RLIM_INFINITY, keep.path(), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray old = pattern(c.oldSize, 'a');
        const QByteArray content = pattern(c.newSize, 'A');
        writeBytes(path, old);
        ASSERT_TRUE(unprivileged::giveToUser(path));
        const int code = withFileSizeLimit(c.limit, true, [&] {
            // Set only in the child, so the saved copy of the old content goes to keepIn.
            qputenv("TMPDIR", QFile::encodeName(c.keepIn));
            safesave::Error e;
            return safesave::writeFile(path, content, &e) ? 0 : e.code;
        });
        EXPECT_EQ(code, c.code);
        // On failure the file must hold every old byte; on success exactly the new content.
        EXPECT_TRUE(readBytes(path) == (c.code == 0 ? content : old)) << "the file holds " << readBytes(path).size() << " bytes";
        EXPECT_EQ(entries(dir.path()), QStringList({"out.xls"}));
        // Whether the save succeeds or fails, keep ends empty.
        EXPECT_EQ(entries(keep.path()), QStringList()) << "the copy of the old content is gone";
    }
}
