#pragma once
#include <QString>

// Program-wide settings, read from kestrel.ini in the program folder at start
// and (the three paths only) written back at exit.
struct TSettings {
    QString ProgramFolder; // ends with a separator
    QString DBPath;
    QString ImportPath;
    QString LogPath;
    bool SysImportEnable = false;

    QString iniFile() const { return ProgramFolder + QStringLiteral("kestrel.ini"); }

    // Missing, unreadable or broken files and keys give the defaults.
    void LoadSettings();
    // Writes the three paths; every other line of the file, and a path that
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
