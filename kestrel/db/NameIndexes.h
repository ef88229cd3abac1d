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

// How lookups reach a table's name index: its expression, written as the
// index has it (the engine uses an expression index only for that same
// expression), and how many characters of the upper-cased name it keeps.
struct NameKey {
    QString expression; // empty: no such index
    int width = 0;      // 0: as many as UPCASE returns
    bool found() const { return !expression.isEmpty(); }
    // What the expression gives for a name the catalogue's way upper-cased.
    QString keyOf(const QString &upcased) const;
};

// TABLE's active index on the upper case of S_TYPENAME: on UPCASE(S_TYPENAME)
// itself, or on its first characters as create() makes it. `tr` must be
// active.
NameKey find(fb::Database &db, fb::Transaction &tr, const QString &table);
inline bool has(fb::Database &db, fb::Transaction &tr, const QString &table) { return find(db, tr, table).found(); }

// The expression create() indexes on TABLE: UPCASE(S_TYPENAME) cast to the
// column's length, shortened where the engine's key size limit asks for it.
// An index on UPCASE(S_TYPENAME) itself cannot be made where UPCASE returns
// a longer text than a key may hold.
QString indexExpression(fb::Database &db, fb::Transaction &tr, const QString &table);

// The tables of the list above that lack their index, read in a transaction
// of their own.
QStringList missing(fb::Database &db);

// Creates the missing indexes, each in a transaction of its own. Throws
// with the engine's reason when one cannot be made (no rights, the table in
// use by another connection); the indexes made before it stay.
void create(fb::Database &db);

} // namespace nameindex
