#pragma once
#include "db/ufrmConnectServer.h"

#include <QList>
#include <QString>
#include <QStringList>

// Program-wide settings, read from kestrel.ini at start and (the three paths
// only) written back at exit. The file lives in the program folder; an
// installed program, whose folder is not the user's, keeps it in the user's
// configuration folder instead (see Locate).
struct TSettings {
    QString ProgramFolder; // ends with a separator
    QString DBPath;
    QString ImportPath;
    QString LogPath;
    bool SysImportEnable = false;
    // Set by Locate: the settings file, the folder the three paths default
    // to, and whether this is an installed program's first start (no
    // settings file anywhere yet).
    QString IniPath;
    QString DefaultFolder;
    bool FirstStart = false;
    // Server catalogues connected last, first the latest; kept in section
    // [Servers] as CatalogueN and UserN. Passwords are never kept.
    QList<TRecentServer> RecentServers;
    // Catalogues (file or server name as connected) for which the user
    // declined to create the name indexes, the latest last; kept in section
    // [NameIndexes] as Declined1..N.
    QStringList NameIndexDeclined;

    QString iniFile() const { return IniPath.isEmpty() ? ProgramFolder + QStringLiteral("kestrel.ini") : IniPath; }

    // A kestrel.ini next to the program is used whenever it is there. Else a
    // program run from its build folder keeps it there, as it always did,
    // while an installed one uses CONFIG/kestrel/kestrel.ini, CONFIG being
    // $XDG_CONFIG_HOME or ~/.config (`configHome` overrides it), and its
    // paths default to the home folder.
    void Locate(bool installed, const QString &configHome = QString());

    // Missing, unreadable or broken files and keys give the defaults.
    void LoadSettings();
    // Writes the three paths, the recent server catalogues and the declined
    // name indexes; every other line of the file, and a path that
    // did not change, is kept byte for byte. A file that cannot be kept so
    // (unreadable, NUL bytes, UTF-16, too large) is left whole. Returns false
    // with the reason in `error` on failure.
    bool SaveSettings(QString *error = nullptr) const;

    // False for a path with a line break: the settings file cannot hold it
    // (it would start a line of its own).
    static bool isStorablePath(const QString &path);
};

// The folder of the running executable, with a trailing separator.
QString programFolder();

// Whether the program in `folder` is an installed one: its folder is the
// folder programs are installed to, or one the user cannot write.
bool isInstalledProgram(const QString &folder);
