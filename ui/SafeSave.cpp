#include "ui/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safesave {
namespace {

int lastError() { return errno != 0 ? errno : EIO; }

Error systemError(int code) { return Error{code, qt_error_string(code)}; }

bool fail(Error *out, const Error &e)
{
    if (out)
        *out = e;
    return false;
}

// Closes a descriptor once, however the function that opened it ends.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    // The close itself can report a failed write (network file systems).
    bool close(Error &e)
    {
        const int f = fd;
        fd = -1;
        errno = 0;
        if (::close(f) != 0 && errno != EINTR) {
            e = systemError(lastError());
            return false;
        }
        return true;
    }
};

// Removes a file unless told to keep it.
struct Unlink {
    QByteArray name;
    bool armed = true;
    ~Unlink()
    {
        if (armed && !name.isEmpty())
            ::unlink(name.constData());
    }
};

// Every byte is written or the reason is given: a short write is retried
// until the system says why it stops (a full disk, a file size limit).
bool writeAll(int fd, const char *data, qint64 size, Error &e)
{
    while (size > 0) {
        errno = 0;
        const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            e = systemError(lastError());
            return false;
        }
        if (n == 0) {
            e = systemError(ENOSPC);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool syncFile(int fd, Error &e)
{
    errno = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        e = systemError(lastError());
        return false;
    }
    return true;
}

Put putTo(int fd)
{
    return [fd](const char *data, qint64 size, Error &e) { return writeAll(fd, data, size, e); };
}

// Everything that makes a save pointless is found before a byte is written,
// with the system's own code. Fills `target` with the file to write (a
// symbolic link is followed, so the link stays a link) and `st`/`exists`
// with what is there now.
bool checkTarget(const QString &path, QByteArray &target, struct stat &st, bool &exists, Error &e)
{
    target = QFile::encodeName(path);
    if (target.isEmpty()) {
        e = systemError(ENOENT);
        return false;
    }
    errno = 0;
    if (::stat(target.constData(), &st) != 0) {
        const int code = lastError();
        if (code != ENOENT) {
            e = systemError(code);
            return false;
        }
        exists = false;
        // A dangling link: write the file it names.
        const QString linked = QFileInfo(path).symLinkTarget();
        if (!linked.isEmpty())
            target = QFile::encodeName(linked);
        const QByteArray dir = QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath());
        struct stat dst {};
        if (::stat(dir.constData(), &dst) != 0) {
            e = systemError(lastError());
            return false;
        }
        if (!S_ISDIR(dst.st_mode)) {
            e = systemError(ENOTDIR);
            return false;
        }
        const QString name = QFileInfo(QFile::decodeName(target)).fileName();
        long max = ::pathconf(dir.constData(), _PC_NAME_MAX);
        if (max > 0 && QFile::encodeName(name).size() > max) {
            e = systemError(ENAMETOOLONG);
            return false;
        }
        return true;
    }
    exists = true;
    if (S_ISDIR(st.st_mode)) {
        e = systemError(EISDIR);
        return false;
    }
    // Pipes and devices are no files to replace.
    if (!S_ISREG(st.st_mode)) {
        e = systemError(EINVAL);
        return false;
    }
    errno = 0;
    if (::access(target.constData(), W_OK) != 0) {
        e = systemError(lastError());
        return false;
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty())
        target = QFile::encodeName(canonical);
    return true;
}

// Copies what `from` holds, from its start, to the end of `to`.
bool copyFd(int from, int to, Error &e)
{
    if (::lseek(from, 0, SEEK_SET) != 0) {
        e = systemError(lastError());
        return false;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        const ssize_t n = ::read(from, chunk.data(), size_t(chunk.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            e = systemError(lastError());
            return false;
        }
        if (n == 0)
            return true;
        if (!writeAll(to, chunk.constData(), n, e))
            return false;
    }
}

// The folder copies of overwritten files are kept in.
QByteArray keepFolder()
{
    return QFile::encodeName(QDir::tempPath());
}

// Writes the file itself, for folders that take no new files. Its old
// content is copied to the temporary folder first and put back when the
// new content cannot be written whole; when even that fails, the copy stays
// and the error says where it is.
bool writeInPlace(const QByteArray &target, const Body &body, Error &e)
{
    errno = 0;
    Fd file(::open(target.constData(), O_RDWR | O_CLOEXEC));
    if (file.fd < 0) {
        const int code = lastError();
        // Without reading it no copy can be kept, and without one the old
        // content would be at the mercy of the write.
        e = systemError(code);
        if (code == EACCES) {
            errno = 0;
            Fd probe(::open(target.constData(), O_WRONLY | O_CLOEXEC));
            if (probe.fd >= 0)
                e.text = QStringLiteral("the file cannot be read, so no copy of its old content can be kept "
                                        "while it is written in place");
        }
        return false;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        e = systemError(lastError());
        return false;
    }

    QByteArray copyName = keepFolder() + "/" + QFileInfo(QFile::decodeName(target)).fileName().left(64).toUtf8()
        + ".old-XXXXXX";
    errno = 0;
    Fd copy(::mkostemp(copyName.data(), O_CLOEXEC));
    Unlink dropCopy{copyName};
    if (copy.fd < 0) {
        dropCopy.armed = false;
        const int code = lastError();
        e = Error{code, QStringLiteral("no copy of the old content can be kept in %1 (%2), so the file is "
                                       "not written in place")
                            .arg(QFile::decodeName(keepFolder()), qt_error_string(code))};
        return false;
    }
    ::fchmod(copy.fd, 0600);
    Error ce;
    if (!copyFd(file.fd, copy.fd, ce) || !syncFile(copy.fd, ce)) {
        e = Error{ce.code, QStringLiteral("no copy of the old content can be kept in %1 (%2), so the file is "
                                          "not written in place")
                               .arg(QFile::decodeName(keepFolder()), ce.text)};
        return false;
    }

    auto writeNew = [&] {
        if (::lseek(file.fd, 0, SEEK_SET) != 0) {
            e = systemError(lastError());
            return false;
        }
        qint64 written = 0;
        const Put put = [&](const char *data, qint64 size, Error &pe) {
            if (!writeAll(file.fd, data, size, pe))
                return false;
            written += size;
            return true;
        };
        if (!body(put, e))
            return false;
        errno = 0;
        if (::ftruncate(file.fd, off_t(written)) != 0) {
            e = systemError(lastError());
            return false;
        }
        return syncFile(file.fd, e);
    };
    if (writeNew())
        return true;

    // Put the old content back.
    Error re;
    const bool restored = ::lseek(file.fd, 0, SEEK_SET) == 0 && copyFd(copy.fd, file.fd, re)
        && ::ftruncate(file.fd, st.st_size) == 0 && syncFile(file.fd, re);
    if (restored) {
        e.text += QStringLiteral(" (the file keeps its old content)");
        return false;
    }
    dropCopy.armed = false;
    e.text += QStringLiteral("; the old content of the file could not be put back and is lost there, "
                             "a copy of it is in %1")
                  .arg(QFile::decodeName(copyName));
    return false;
}

// The usual way: a temporary file in the target's folder, written whole and
// synced, then renamed over the target. Until the rename the old file is
// untouched.
bool save(const QString &path, const Body &body, Error *error)
{
    Error e;
    QByteArray target;
    struct stat st {};
    bool exists = false;
    if (!checkTarget(path, target, st, exists, e))
        return fail(error, e);

    const int slash = target.lastIndexOf('/');
    // A short name, so that it fits wherever the target's own name does.
    QByteArray temp = (slash < 0 ? QByteArray() : target.left(slash + 1)) + ".~save-XXXXXX";
    errno = 0;
    Fd out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.fd < 0) {
        const int code = lastError();
        // A folder the user may not write, holding a file the user may.
        if (exists && (code == EACCES || code == EPERM))
            return writeInPlace(target, body, e) || fail(error, e);
        return fail(error, systemError(code));
    }
    Unlink dropTemp{temp};

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(out.fd, mode);

    if (!body(putTo(out.fd), e) || !syncFile(out.fd, e) || !out.close(e))
        return fail(error, e);
    errno = 0;
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int code = lastError();
        // A folder where new files may be made but another user's file may
        // not be replaced (the sticky bit of /tmp): write in place.
        if (exists && (code == EPERM || code == EACCES)) {
            ::unlink(temp.constData());
            dropTemp.armed = false;
            return writeInPlace(target, body, e) || fail(error, e);
        }
        return fail(error, systemError(code));
    }
    dropTemp.armed = false;
    return true;
}

} // namespace

bool writeFile(const QString &path, const QByteArray &data, Error *error)
{
    return save(
        path, [&data](const Put &put, Error &e) { return put(data.constData(), data.size(), e); }, error);
}

bool writeStream(const QString &path, const Body &body, Error *error) { return save(path, body, error); }

bool copyFile(const QString &source, const QString &path, Error *error)
{
    errno = 0;
    // Opened first: a source that cannot be read must not cost the target.
    Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) {
        const int code = lastError();
        return fail(error, Error{code, QStringLiteral("cannot read %1: %2").arg(source, qt_error_string(code))});
    }
    return save(
        path,
        [&in, &source](const Put &put, Error &e) {
            if (::lseek(in.fd, 0, SEEK_SET) != 0) {
                e = systemError(lastError());
                return false;
            }
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            for (;;) {
                errno = 0;
                const ssize_t n = ::read(in.fd, chunk.data(), size_t(chunk.size()));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    const int code = lastError();
                    e = Error{code, QStringLiteral("cannot read %1: %2").arg(source, qt_error_string(code))};
                    return false;
                }
                if (n == 0)
                    return true;
                if (!put(chunk.constData(), n, e))
                    return false;
            }
        },
        error);
}

} // namespace safesave
