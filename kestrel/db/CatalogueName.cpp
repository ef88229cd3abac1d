/*
 * Decides whether a name means a local file or a server HOST[/PORT]:PATH, and reads the login for
 * a server. parse picks a file first, then the bracketed IPv6 or plain host form, then checks the
 * port and the path. A text that looks like a server name but cannot be used is returned with its
 * reason in malformed. server trims the host and path into the remote value that connectionString
 * and displayName print back. resolveLogin starts from the environment's login and overrides it
 * with a given user and the first line of a password file.
 */
#include "CatalogueName.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CatalogueName localFile(const QString &text) { return CatalogueName{false, QString(), 0, text, QString()}; }

// remote stays false and path keeps the raw text, so a caller must test malformed before taking it
// for a file.
CatalogueName notAServerName(const QString &text, const QString &why)
{
    return CatalogueName{false, QString(), 0, text,
                         QStringLiteral("\"%1\" is not a server name: %2").arg(text, why)};
}

// A port written plainly, 1 to 65535; 0 for anything else, so that "/0" or
// "/00003050" is never taken for the server's default.
int portNumber(const QString &text)
{
    // The first digit must be 1-9 and there are at most five digits, so "0", "00080" and "123456"
    // fail here. "99999" passes the pattern and is then refused by the range check.
    static const QRegularExpression re(QStringLiteral("^[1-9][0-9]{0,4}$"));
    if (!re.match(text).hasMatch())
        return 0;
    const int port = text.toInt();
    return port <= 65535 ? port : 0;
}

bool looksLikeIpv6(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^[0-9A-Fa-f:.]*$"));
    // A host:path text has one colon, so at least two are needed. "fe80::1:db" has three colons
    // and only hex characters, so it counts as an IPv6 address.
    return text.count(QLatin1Char(':')) >= 2 && re.match(text).hasMatch();
}

} // namespace

CatalogueName CatalogueName::parse(const QString &text)
{
    // "C:/data/cat.fdb" has its colon at index 1 after a letter, so it is a file.
    // "srv:/data/cat.fdb" goes on as a server name.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Without a colon, or written as a path, it is a file; a single letter
    // before the colon is a drive.
    if (colon < 0 || text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')) ||
        text.startsWith(QLatin1Char('~')) || (colon == 1 && text.at(0).isLetter()))
        return localFile(text);
    QString host, portText, path;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        // The groups are the bracketed address, the slash, the port text and the path.
        // "[::1]/3051:cat" gives host "[::1]", port "3051" and path "cat".
        static const QRegularExpression re(QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\])(?:(/)([^:]*))?:(.*)$"));
        const auto m = re.match(text);
        if (!m.hasMatch())
            return notAServerName(text, QStringLiteral("write an IPv6 server as [ADDRESS]/PORT:PATH"));
        host = m.captured(1);
        hasPort = !m.captured(2).isEmpty();
        portText = m.captured(3);
        path = m.captured(4);
    } else {
        const qsizetype slash = text.indexOf(QLatin1Char('/'));
        // The colons of a bare IPv6 address would be taken for the one
        // before the path.
        if (looksLikeIpv6(slash >= 0 ? text.left(slash) : text))
            return notAServerName(text, QStringLiteral("write an IPv6 address in brackets, as [ADDRESS]/PORT:PATH"));
        // A slash is the port separator only before the first colon, so in "srv:/data/x.fdb" it
        // belongs to the path. In "srv/3051:/data/x.fdb" the slash is at index 3 and the colon at
        // 8, giving host "srv", port "3051" and path "/data/x.fdb".
        hasPort = slash >= 0 && slash < colon;
        host = text.left(hasPort ? slash : colon);
        if (hasPort)
            portText = text.mid(slash + 1, colon - slash - 1);
        path = text.mid(colon + 1);
        // The host must start with a letter or digit. A local file whose name has a colon, such as
        // "my file:x", fails here, and the message says to write it as ./NAME.
        static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
        if (!hostName.match(host).hasMatch())
            return notAServerName(text, QStringLiteral("\"%1\" is not a host name (a file whose name has a colon "
                                                       "is written ./NAME)")
                                            .arg(host));
    }
    int port = 0;
    // Without a slash, port stays 0, the server's default. With a slash, a bad port is an error,
    // not a fall back to the default.
    if (hasPort && (port = portNumber(portText)) == 0)
        return notAServerName(text, QStringLiteral("the port must be a number from 1 to 65535, not \"%1\"")
                                        .arg(portText));
    // A blank path, as in "srv:" or "srv: ", is refused.
    if (path.trimmed().isEmpty())
        return notAServerName(text, QStringLiteral("no path after the colon"));
    return server(host, port, path);
}

CatalogueName CatalogueName::server(const QString &host, int port, const QString &path)
{
    // Trimming here gives parse and direct callers the same form. malformed stays empty.
    return CatalogueName{true, host.trimmed(), port, path.trimmed(), QString()};
}

QString CatalogueName::connectionString() const
{
    if (!remote)
        return path;
    QString s = host;
    // The port is written only when nonzero, so a default-port name prints HOST:PATH and parses
    // back to the same value.
    if (port > 0)
        s += QLatin1Char('/') + QString::number(port);
    return s + QLatin1Char(':') + path;
}

QString CatalogueName::displayName() const
{
    return remote ? host + QLatin1Char(':') + path : QFileInfo(path).fileName();
}

CatalogueLogin environmentLogin()
{
    CatalogueLogin l;
    // An empty or unset ISC_USER falls back to SYSDBA. An unset ISC_PASSWORD leaves the password
    // empty.
    l.user = qEnvironmentVariable("ISC_USER");
    if (l.user.isEmpty())
        l.user = QStringLiteral("SYSDBA");
    l.password = qEnvironmentVariable("ISC_PASSWORD");
    return l;
}

bool resolveLogin(const QString &user, const QString &passwordFile, CatalogueLogin &login, QString &error,
                  QString *warning)
{
    // The environment is the base, so an empty user keeps ISC_USER or SYSDBA, and an empty file
    // name keeps ISC_PASSWORD.
    login = environmentLogin();
    if (!user.isEmpty())
        login.user = user;
    if (passwordFile.isEmpty())
        return true;
    // Opened without blocking, so that a pipe with no writer cannot hold
    // the run; only a regular file is read, and only its first line.
    const int fd = ::open(QFile::encodeName(passwordFile).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("cannot read the password file %1: %2")
                    .arg(passwordFile, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // The check is made on the descriptor that was opened, so a directory, FIFO or device is
    // refused before any read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("the password file %1 is not a regular file").arg(passwordFile);
        return false;
    }
    constexpr qsizetype kMaxLine = 4096;
    // One byte over the limit: kMaxLine + 1 bytes with no newline prove that the line is too long.
    QByteArray head(kMaxLine + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, size_t(head.size() - got));
        // A read broken by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = QStringLiteral("cannot read the password file %1: %2")
                        .arg(passwordFile, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += n;
        // Reading stops at the first newline, so the rest of the file is never read.
        if (head.left(got).contains('\n'))
            break;
    }
    ::close(fd);
    head.truncate(got);
    const qsizetype end = head.indexOf('\n');
    // A 5000-byte file without a newline stops at got = 4097 and is refused. A 4096-byte file
    // without a newline is taken whole as the password.
    if (end < 0 && got > kMaxLine) {
        error = QStringLiteral("the first line of the password file %1 is longer than %2 bytes")
                    .arg(passwordFile, QString::number(kMaxLine));
        return false;
    }
    QByteArray line = end < 0 ? head : head.left(end);
    // Only trailing CRs are dropped, so a CR LF file works. Other blanks stay in the password.
    while (line.endsWith('\r'))
        line.chop(1);
    login.password = QString::fromUtf8(line);
    // This is only a warning: the password is still used.
    if (warning && (st.st_mode & (S_IRGRP | S_IROTH)))
        *warning = QStringLiteral("the password file %1 can be read by other users; make it readable by its owner "
                                  "only (chmod 600)")
                       .arg(passwordFile);
    return true;
}
