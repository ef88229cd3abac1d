#pragma once
// Name-list files of Extract Param: plain text, one name per line.

#include <QString>

// Reads the whole file. UTF-8 (a leading byte-order mark is dropped); a file
// that is not valid UTF-8 is read in the system's 8-bit encoding, or as
// Latin-1 where that encoding is UTF-8 itself, so that no byte is lost.
// On failure returns false and the file system's reason in `error`.
bool ReadNameListFile(const QString &path, QString &text, QString &error);
// Writes the lines of `text` as UTF-8, one per line, replacing the file
// through the programs' safe save (a failed write leaves the old file whole).
bool WriteNameListFile(const QString &path, const QString &text, QString &error);
