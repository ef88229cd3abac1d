#pragma once
// Text helpers of the column tools: finding a value before a unit name and
// every position of a search text. GetValueBefore, ExtractParamValue and
// FindAllPositions state the rules and are tested as such; the tools' row
// loops use allocation-free forms of the same rules (ExtractParamValueView,
// and ';' counted in place of FindAllPositions, as ';' has no letter case).

#include <QList>
#include <QString>
#include <QStringList>

using TIntegerArray = QList<qint32>;

// False for "0" to "9", true for every other character.
bool IsNotDigit(QChar C);
// Digits, "+", "-", ",", "." and the blank.
bool IsValueChar(QChar C);
// The run of value characters that ends right before position P (counted
// from 1), in text order; empty when P <= 1 or S is empty.
QString GetValueBefore(const QString &S, int P);

// The lines of a name list: split at CR LF, CR or LF; empty lines stay; a
// break at the very end does not start another line; an empty text has none.
QStringList NameListLines(const QString &Names);

// The first name of the list that occurs in S, not followed by a digit,
// with a number before it: that number and the name. See the .cpp for the
// exact rule.
QString ExtractParamValue(const QString &S, const QString &Names);
// The same with the list already split (a tool splits it once per run), as
// a view into Buffer, which the caller keeps between calls.
QStringView ExtractParamValueView(QStringView S, const QStringList &Names, QString &Buffer);

// Every position (from 1, ascending, overlapping ones included) where Sub
// occurs in S, letter case ignored. Empty when either is empty or Sub is
// longer than S.
TIntegerArray FindAllPositions(const QString &S, const QString &Sub);

// Equal texts with letter case ignored (Unicode case folding, the same in
// every locale).
bool SameTextIgnoringCase(QStringView A, QStringView B);
