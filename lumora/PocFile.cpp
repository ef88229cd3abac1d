#include "lumora/PocFile.h"

#include "ui/IniText.h"
#include "ui/SafeSave.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

const char *const kSection = "LMPOC";
const char *const kPinKeys[8] = {"PIN0", "PIN1", "PIN2", "PIN3", "PIN4", "PIN5", "PIN6", "PIN7"};
const char *const kReverseKey = "RM";

int lastError(int fallback = EIO) { return errno != 0 ? errno : fallback; }

// The whole file, or nullopt when it does not exist. Plain POSIX calls so
// that the error code is the system's own.
std::optional<QByteArray> readWhole(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    errno = 0;
    // Non-blocking so that a FIFO chosen by mistake cannot hang the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw PocFileError(lastError());
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw PocFileError(lastError());
    if (S_ISDIR(st.st_mode))
        throw PocFileError(EISDIR);
    // Devices and pipes are no configuration files (and may never end).
    if (!S_ISREG(st.st_mode))
        throw PocFileError(EINVAL);
    QByteArray data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PocFileError(lastError());
        }
        if (n == 0)
            break;
        if (qint64(data.size()) + n > kPocMaxFileSize)
            throw PocFileError(EFBIG);
        data.append(buf, qsizetype(n));
    }
    return data;
}

// A decimal integer as INI readers take it; `def` when it is not one.
long readInt(const IniText &ini, const char *key, long def)
{
    const std::optional<QByteArray> v = ini.value(kSection, key);
    if (!v)
        return def;
    bool ok = false;
    const int n = v->toInt(&ok, 10);
    return ok ? n : def;
}

} // namespace

std::optional<PocData> LoadPoc(const QString &path)
{
    const std::optional<QByteArray> data = readWhole(path);
    if (!data)
        return std::nullopt;
    IniText ini;
    if (!ini.parse(*data) || !ini.hasSection(kSection))
        return std::nullopt;
    PocData poc;
    for (int k = 0; k < 8; ++k) {
        const quint8 v = quint8(readInt(ini, kPinKeys[k], 255));
        if (v > 7)
            return std::nullopt;
        poc.pins[k] = v;
    }
    poc.reverseMode = quint8(readInt(ini, kReverseKey, 0)) != 0 ? 1 : 0;
    return poc;
}

void SavePoc(const QString &path, const PocData &data)
{
    IniText ini;
    if (const std::optional<QByteArray> old = readWhole(path)) {
        QString why;
        if (!ini.parse(*old, &why))
            throw PocFileError(EILSEQ, QStringLiteral("\"%1\" was left unchanged: %2.").arg(path, why));
    }
    for (int k = 0; k < 8; ++k)
        ini.setValue(kSection, kPinKeys[k], QByteArray::number(data.pins[k]));
    ini.setValue(kSection, kReverseKey, QByteArray::number(data.reverseMode));

    safesave::Error e;
    if (!safesave::writeFile(path, ini.toBytes(), &e))
        throw PocFileError(e.code);
}

} // namespace lumora
