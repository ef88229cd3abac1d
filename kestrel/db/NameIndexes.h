#pragma once
// The indexes on the upper case of element type and case names. Every
// import looks names up through UPCASE(S_TYPENAME); without these indexes a
// large class is read whole for it. Our catalogues have them, catalogues
// made by other programs often do not, and the catalogue is only changed
// when the user agrees.

#include "FbClient.h"

#include <QString>
#include <QStringList>

namespace nameindex {

// The tables whose names are looked up, with the index our catalogue gives
// each.
struct NameIndex {
    const char *table;
    const char *index;
};
const NameIndex *begin();
const NameIndex *end();

// True when TABLE has an active index on UPCASE(S_TYPENAME). `tr` must be
// active.
bool has(fb::Database &db, fb::Transaction &tr, const QString &table);

// The tables of the list above that lack their index, read in a transaction
// of their own.
QStringList missing(fb::Database &db);

// Creates the missing indexes, each in a transaction of its own. Throws
// with the engine's reason when one cannot be made (no rights, the table in
// use by another connection); the indexes made before it stay.
void create(fb::Database &db);

} // namespace nameindex
