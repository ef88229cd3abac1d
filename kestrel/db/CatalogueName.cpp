#include "CatalogueName.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

CatalogueName CatalogueName::parse(const QString &text)
{
    // A host is a name or an IPv4 address, or an IPv6 address in brackets;
    // a single letter before the colon would be a drive, not a host.
    static const QRegularExpression re(QStringLiteral(
        "^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9][A-Za-z0-9._-]+)(?:/([0-9]{1,5}))?:(.+)$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return CatalogueName{false, QString(), 0, text};
    const int port = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
    if (port > 65535)
        return CatalogueName{false, QString(), 0, text};
    return server(m.captured(1), port, m.captured(3));
}

CatalogueName CatalogueName::server(const QString &host, int port, const QString &path)
{
    return CatalogueName{true, host.trimmed(), port, path.trimmed()};
}

QString CatalogueName::connectionString() const
{
    if (!remote)
        return path;
    QString s = host;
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
    l.user = qEnvironmentVariable("ISC_USER");
    if (l.user.isEmpty())
        l.user = QStringLiteral("SYSDBA");
    l.password = qEnvironmentVariable("ISC_PASSWORD");
    return l;
}

bool resolveLogin(const QString &user, const QString &passwordFile, CatalogueLogin &login, QString &error)
{
    login = environmentLogin();
    if (!user.isEmpty())
        login.user = user;
    if (passwordFile.isEmpty())
        return true;
    QFile f(passwordFile);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the password file %1: %2").arg(passwordFile, f.errorString());
        return false;
    }
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    login.password = QString::fromUtf8(line);
    return true;
}
