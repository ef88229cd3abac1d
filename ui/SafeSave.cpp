#include "ui/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace safesave {
namespace {

// Writes the new content into an open device; false with `e` filled.
using Body = std::function<bool(QIODevice &out, Error &e)>;

int lastError() { return errno != 0 ? errno : EIO; }

Error systemError(int code) { return Error{code, qt_error_string(code)}; }

bool fail(Error *out, const Error &e)
{
    if (out)
        *out = e;
    return false;
}

// The device's own text where it has one, else the system's.
Error deviceError(const QIODevice &dev, int code)
{
    const QString text = dev.errorString();
    return Error{code, text.isEmpty() || text == QLatin1String("Unknown error") ? qt_error_string(code) : text};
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

// True when the temporary name beside the file (its name plus 7 characters)
// would not fit the file system's limit for names.
bool nameTooLongForTemp(const QByteArray &target)
{
    const int slash = target.lastIndexOf('/');
    const QByteArray dir = slash <= 0 ? QByteArray(slash == 0 ? "/" : ".") : target.left(slash);
    long max = ::pathconf(dir.constData(), _PC_NAME_MAX);
    if (max <= 0)
        max = NAME_MAX;
    return target.size() - (slash + 1) + 7 > max;
}

bool writeInPlace(const QByteArray &target, const Body &body, Error &e)
{
    QFile out(QFile::decodeName(target));
    errno = 0;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        e = deviceError(out, lastError());
        return false;
    }
    if (!body(out, e))
        return false;
    errno = 0;
    if (!out.flush()) {
        e = deviceError(out, lastError());
        return false;
    }
    out.close();
    if (out.error() != QFileDevice::NoError) {
        e = deviceError(out, EIO);
        return false;
    }
    return true;
}

// Atomic replacement through a temporary file with a short name in the
// target's folder.
bool writeThroughShortTemp(const QByteArray &target, bool exists, const struct stat &st, const Body &body,
                           Error &e)
{
    const int slash = target.lastIndexOf('/');
    QByteArray temp = (slash < 0 ? QByteArray() : target.left(slash + 1)) + ".~save-XXXXXX";
    errno = 0;
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int code = lastError();
        // No room for a temporary file in this folder: write in place.
        if (code == EACCES || code == EPERM)
            return writeInPlace(target, body, e);
        e = systemError(code);
        return false;
    }
    struct Cleanup {
        QByteArray name;
        bool armed = true;
        ~Cleanup()
        {
            if (armed)
                ::unlink(name.constData());
        }
    } cleanup{temp};

    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);

    bool ok;
    {
        QFile out;
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            ::close(fd);
            e = deviceError(out, EIO);
            return false;
        }
        ok = body(out, e);
        errno = 0;
        if (ok && !out.flush()) {
            e = deviceError(out, lastError());
            ok = false;
        }
    }
    errno = 0;
    if (ok && ::fsync(fd) != 0) {
        e = systemError(lastError());
        ok = false;
    }
    ::close(fd);
    if (!ok)
        return false;
    errno = 0;
    if (::rename(temp.constData(), target.constData()) != 0) {
        e = systemError(lastError());
        return false;
    }
    cleanup.armed = false;
    return true;
}

bool save(const QString &path, const Body &body, Error *error)
{
    Error e;
    QByteArray target;
    struct stat st {};
    bool exists = false;
    if (!checkTarget(path, target, st, exists, e))
        return fail(error, e);

    if (!nameTooLongForTemp(target)) {
        QSaveFile out(QFile::decodeName(target));
        // A folder that takes no new files: write the file itself.
        out.setDirectWriteFallback(true);
        errno = 0;
        if (!out.open(QIODevice::WriteOnly)) {
            e = deviceError(out, lastError());
            if (e.code != ENAMETOOLONG)
                return fail(error, e);
        } else {
            if (!body(out, e)) {
                out.cancelWriting();
                return fail(error, e);
            }
            errno = 0;
            if (out.commit())
                return true;
            e = deviceError(out, lastError());
            // A folder where new files may be made but another user's file
            // may not be replaced (the sticky bit of /tmp): write in place.
            if (exists && (e.code == EPERM || e.code == EACCES)) {
                if (!writeInPlace(target, body, e))
                    return fail(error, e);
                return true;
            }
            if (e.code != ENAMETOOLONG)
                return fail(error, e);
        }
    }
    if (!writeThroughShortTemp(target, exists, st, body, e))
        return fail(error, e);
    return true;
}

} // namespace

bool writeFile(const QString &path, const QByteArray &data, Error *error)
{
    return save(
        path,
        [&data](QIODevice &out, Error &e) {
            errno = 0;
            if (out.write(data) != data.size()) {
                e = deviceError(out, lastError());
                return false;
            }
            return true;
        },
        error);
}

bool copyFile(const QString &source, const QString &path, Error *error)
{
    QFile in(source);
    errno = 0;
    // Opened first: a source that cannot be read must not cost the target.
    if (!in.open(QIODevice::ReadOnly)) {
        const int code = lastError();
        return fail(error, Error{code, QStringLiteral("cannot read %1: %2").arg(source, qt_error_string(code))});
    }
    return save(
        path,
        [&in](QIODevice &out, Error &e) {
            if (!in.seek(0)) {
                e = deviceError(in, EIO);
                return false;
            }
            QByteArray chunk;
            for (;;) {
                errno = 0;
                chunk = in.read(1 << 20);
                if (chunk.isEmpty()) {
                    if (in.error() != QFileDevice::NoError) {
                        e = deviceError(in, lastError());
                        return false;
                    }
                    return true;
                }
                errno = 0;
                if (out.write(chunk) != chunk.size()) {
                    e = deviceError(out, lastError());
                    return false;
                }
            }
        },
        error);
}

} // namespace safesave
