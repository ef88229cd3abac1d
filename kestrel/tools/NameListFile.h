#pragma once
// Name-list files of Extract Param: plain text, one name per line.

#include <QByteArray>
#include <QString>

// Reads the whole file and decodes it with DecodeNameList.
// On failure returns false and the file system's reason in `error`.
bool ReadNameListFile(const QString &path, QString &text, QString &error);
// The text of a name-list file: UTF-8 or UTF-16 with a byte-order mark, or
// valid UTF-8; otherwise the 8-bit encoding a detector finds, unless a
// common code page (Windows-1251, KOI8-R, CP866, Windows-1252, `fallback`)
// reads more lines as unit symbols: lists are short and mostly units, too
// little for the detector alone. Without an answer `fallback`, then Latin-1,
// so that no byte is lost.
QString DecodeNameList(const QByteArray &bytes, const QByteArray &fallback);
// The system's 8-bit encoding: the locale's when it is one, else the Windows
// code page of the locale's language (Windows-1251 for Russian).
QByteArray SystemEightBitEncoding();
// Writes the lines of `text` as UTF-8, one per line, replacing the file
// through the programs' safe save (a failed write leaves the old file whole).
bool WriteNameListFile(const QString &path, const QString &text, QString &error);
