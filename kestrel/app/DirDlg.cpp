/*
 * Opens the folder picker at the nearest existing folder and hands back the chosen path cleaned
 * and without trailing separators.
 */
#include "app/DirDlg.h"

#include "ui/ModalSeam.h"

#include <QDir>
#include <QFileInfo>

QString FolderPickerStart(const QString &folder)
{
    // The folder itself, or the nearest one above it that exists.
    if (!folder.trimmed().isEmpty()) {
        QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
        // Climbs at most 256 parents and stops at the root, whose parent is itself:
        // /home/u/missing/deeper opens at /home/u when that exists.
        for (int guard = 0; guard < 256 && !info.isDir(); ++guard) {
            const QString up = info.absolutePath();
            if (up == info.absoluteFilePath())
                break;
            info = QFileInfo(up);
        }
        if (info.isDir())
            return info.absoluteFilePath();
    }
    return QDir::homePath();
}

bool SelectFolderDialog(const QString &title, QString &folder)
{
    const QString chosen = modal::chooseFolder(nullptr, title, FolderPickerStart(folder));
    if (chosen.isEmpty())
        return false;
    QString path = QDir::cleanPath(chosen);
    // A lone "/" is kept as the root.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    folder = path;
    return true;
}
