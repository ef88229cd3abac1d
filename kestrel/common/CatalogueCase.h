#pragma once
// Letter case as the catalogue compares it. Its UPCASE (and UPPER) map each
// character on its own to its upper-case form: "ß" and ligatures stay as
// they are, where QString::toUpper would make "SS" or "FI". Every text that
// an import compares with UPCASE(column) is upper-cased here, and every
// lookup that the program answers from memory keys its names with
// catalogueKey, so that both find the same rows.

#include <QString>

// `s` with every character mapped on its own to upper case.
QString catalogueUpcase(const QString &s);

// The text two names share when the catalogue's `UPCASE(a) = UPCASE(b)`
// holds: the upper case without trailing blanks, which the engine's
// comparison of texts ignores.
QString catalogueKey(const QString &s);
