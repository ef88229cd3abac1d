#include "tools/NameListFile.h"

#include "common/TextSearch.h"
#include "ui/SafeSave.h"

#include <QFile>
#include <QStringDecoder>

bool ReadNameListFile(const QString &path, QString &text, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString());
        return false;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString());
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError()) {
        QStringDecoder system(QStringDecoder::System);
        decoded = system.decode(bytes);
        if (system.hasError() || QStringConverter::nameForEncoding(QStringConverter::System) == QLatin1String("UTF-8"))
            decoded = QString::fromLatin1(bytes);
    }
    text = decoded;
    return true;
}

bool WriteNameListFile(const QString &path, const QString &text, QString &error)
{
    QByteArray out;
    for (const QString &line : NameListLines(text)) {
        out += line.toUtf8();
        out += '\n';
    }
    safesave::Error e;
    if (!safesave::writeFile(path, out, &e)) {
        error = QStringLiteral("Cannot write file \"%1\". %2").arg(path, e.text);
        return false;
    }
    return true;
}
