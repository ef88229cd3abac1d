#include "app/Settings.h"

#include "ui/IniText.h"
#include "ui/SafeSave.h"

#include <QByteArray>
#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

// Larger files are not settings files; they are treated as absent when read
// and left alone rather than rewritten.
constexpr qint64 kMaxIniSize = 4 * 1024 * 1024;

const char *const kOptions = "Options";
const char *const kServers = "Servers";
const char *const kNameIndexes = "NameIndexes";
constexpr int MaxDeclinedNameIndexes = 20;

// Reads the settings file. nullopt with `why` when there is a file that
// cannot be taken as settings text; an empty text when there is no file.
std::optional<IniText> readIni(const QString &path, bool *exists, QString *why)
{
    QFile f(path);
    *exists = f.exists();
    IniText ini;
    if (!*exists)
        return ini;
    if (f.size() > kMaxIniSize) {
        *why = QStringLiteral("it is larger than 4 MB, so it is no settings file");
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return std::nullopt;
    }
    if (!ini.parse(f.readAll(), why))
        return std::nullopt;
    return ini;
}

// Values are UTF-8 as Kestrel writes them; a file from elsewhere may hold an
// 8-bit code page, read byte by byte so that nothing turns into replacement
// characters.
QString decodeValue(const QByteArray &raw)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : text;
}

QString value(const IniText &ini, const char *section, const char *key, const QString &def)
{
    const std::optional<QByteArray> v = ini.value(section, key);
    return v ? decodeValue(*v) : def;
}

} // namespace

QString programFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool isInstalledProgram(const QString &folder)
{
    // Root may write to these, yet they are no place for a user's settings.
    const QStringList systemFolders{QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"),
                                    QStringLiteral("/bin")};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QString &f : std::as_const(systemFolders))
        if (!canonical.isEmpty() && canonical == QFileInfo(f).canonicalFilePath())
            return true;
    return !QFileInfo(folder).isWritable();
}

void TSettings::Locate(bool installed, const QString &configHome)
{
    const QString beside = ProgramFolder + QStringLiteral("kestrel.ini");
    IniPath = beside;
    DefaultFolder = ProgramFolder;
    FirstStart = false;
    if (!installed || QFileInfo::exists(beside))
        return;
    QString config = configHome;
    if (config.isEmpty())
        config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    IniPath = QDir(config).filePath(QStringLiteral("kestrel/kestrel.ini"));
    DefaultFolder = QDir::homePath() + QLatin1Char('/');
    FirstStart = !QFileInfo::exists(IniPath);
}

bool TSettings::isStorablePath(const QString &path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r')) && !path.contains(QChar(0));
}

void TSettings::LoadSettings()
{
    const QString def = DefaultFolder.isEmpty() ? ProgramFolder : DefaultFolder;
    DBPath = ImportPath = LogPath = def;
    SysImportEnable = false;
    bool exists = false;
    QString why;
    const std::optional<IniText> ini = readIni(iniFile(), &exists, &why);
    if (!ini)
        return;
    DBPath = value(*ini, kOptions, "DBPath", def);
    ImportPath = value(*ini, kOptions, "ImportPath", def);
    LogPath = value(*ini, kOptions, "LogPath", def);
    bool ok = false;
    const int v = value(*ini, "SysImport", "SysImportEnable", QString()).trimmed().toInt(&ok);
    SysImportEnable = ok && v != 0;
    RecentServers.clear();
    for (int i = 1; i <= MaxRecentServers; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QString catalogue = value(*ini, kServers, ("Catalogue" + n).constData(), QString()).trimmed();
        const QString user = value(*ini, kServers, ("User" + n).constData(), QString()).trimmed();
        if (CatalogueName::parse(catalogue).remote && !user.isEmpty())
            RecentServers.append({catalogue, user});
    }
    NameIndexDeclined.clear();
    for (int i = 1; i <= MaxDeclinedNameIndexes; ++i) {
        const QString catalogue =
            value(*ini, kNameIndexes, ("Declined" + QByteArray::number(i)).constData(), QString()).trimmed();
        if (!catalogue.isEmpty())
            NameIndexDeclined.append(catalogue);
    }
}

bool TSettings::SaveSettings(QString *error) const
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    bool exists = false;
    QString why;
    std::optional<IniText> ini = readIni(iniFile(), &exists, &why);
    // A file that cannot be kept as it is is left whole, not replaced.
    if (!ini)
        return fail(why);
    const QByteArray before = ini->toBytes();
    const struct {
        const char *key;
        const QString &path;
    } paths[] = {{"DBPath", DBPath}, {"ImportPath", ImportPath}, {"LogPath", LogPath}};
    for (const auto &p : paths) {
        // An unchanged value keeps its bytes, whatever code page wrote them.
        const std::optional<QByteArray> old = ini->value(kOptions, p.key);
        if (old && decodeValue(*old) == p.path)
            continue;
        if (!isStorablePath(p.path) || !ini->setValue(kOptions, p.key, p.path.toUtf8()))
            return fail(QStringLiteral("the folder of %1 holds a line break").arg(QLatin1String(p.key)));
    }
    for (int i = 0; i < RecentServers.size() && i < MaxRecentServers; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        const TRecentServer &r = RecentServers[i];
        if (!isStorablePath(r.catalogue) || !isStorablePath(r.user))
            continue;
        for (const auto &[key, text] : {std::pair{"Catalogue" + n, r.catalogue}, std::pair{"User" + n, r.user}}) {
            const std::optional<QByteArray> old = ini->value(kServers, key);
            if (!(old && decodeValue(*old) == text))
                ini->setValue(kServers, key, text.toUtf8());
        }
    }
    // The latest ones when there are more than the file keeps.
    const QStringList declined = NameIndexDeclined.mid(std::max<qsizetype>(0, NameIndexDeclined.size() - MaxDeclinedNameIndexes));
    int n = 0;
    for (const QString &catalogue : declined) {
        if (!isStorablePath(catalogue))
            continue;
        const QByteArray key = "Declined" + QByteArray::number(++n);
        const std::optional<QByteArray> old = ini->value(kNameIndexes, key);
        if (!(old && decodeValue(*old) == catalogue))
            ini->setValue(kNameIndexes, key, catalogue.toUtf8());
    }
    const QByteArray after = ini->toBytes();
    if (exists && after == before)
        return true;
    // The user's configuration folder may not be there yet.
    const QString folder = QFileInfo(iniFile()).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("the folder \"%1\" cannot be made").arg(folder));
    safesave::Error e;
    if (!safesave::writeFile(iniFile(), after, &e))
        return fail(e.text);
    return true;
}
