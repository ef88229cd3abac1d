#pragma once
#include <QString>

// Folder picker, opened at `folder` (or the nearest folder above it that
// exists; the home folder when there is none). True and `folder` set
// (without a trailing separator unless it is the root) when the user chose a
// folder; false and `folder` unchanged otherwise.
bool SelectFolderDialog(const QString &title, QString &folder);

// Where the picker opens for `folder`.
QString FolderPickerStart(const QString &folder);
