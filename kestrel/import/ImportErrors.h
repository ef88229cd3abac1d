#pragma once
// Texts every import run shares.

#include <QString>

// Names and descriptions are compared as a person reads them: letter case
// does not count, the order of the user's language does.
inline bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 || QString::localeAwareCompare(a.toUpper(), b.toUpper()) == 0;
}

// The entry that ends a run the user stopped, as every import writes it:
// ATTENTION, at the last row done (`row` counted from 0); the text names the
// row as the grid labels it.
inline QString stoppedAfterRowText(int row)
{
    return QStringLiteral("Import stopped by the user after row %1").arg(row + 1);
}
