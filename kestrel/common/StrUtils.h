#pragma once
#include <QString>

// The text followed by blanks up to `width`; never cuts a longer text.
QString PadRight(const QString &text, int width);

// The number of characters (code points) of `text`; a surrogate pair counts
// once.
qsizetype CharCount(const QString &text);

// `text` cut to at most `capacity` characters (code points). The cut never
// splits a surrogate pair nor a character from its combining marks: it falls
// back to the start of the character that would be split.
QString CutText(const QString &text, qsizetype capacity);

// `text` on one line: each line break (CR LF, LF or CR) becomes one blank.
// Engine messages have several lines; a log entry or a printed line has one.
QString OneLine(QString text);
