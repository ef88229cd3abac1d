#pragma once
// Reading a code table back: the entries of a C or Pascal table (as Lumora
// writes it, or written by hand in the same shape) decoded under a pin
// assignment into the segments they light and the symbol those show.
// Useful to check a firmware table against a board.
#include "lumora/SegmCode.h"

#include <QList>
#include <QString>
#include <optional>

namespace lumora {

struct TableEntry {
    QString text; // the entry as written, e.g. "0x3F"
    quint8 code;
    int line;     // 1-based line of the text it stands on
};

// The entries of the first table in `text`: the list between "{" and "}"
// (C) or "(" and ")" (Pascal) after the first "=", or the whole text when it
// has no "=". Entries are C literals (0x.., 0b.., octal 0.., decimal, with a
// u/l suffix) or Pascal ones ($.., %.., &.., decimal); comments of both
// languages are skipped. `error` tells the first thing that is not so.
struct ParsedTable {
    QList<TableEntry> entries;
    QString error; // empty when the text was read
};
ParsedTable ParseCodeTable(const QString &text);

// The segment byte that SegmToPinCode turns into `code`. Only meaningful for
// a usable assignment (PinsToSegmCheck), where the mapping is one to one.
quint8 PinCodeToSegm(const PinOut &pinOut, quint8 code);

// The symbol a segment byte shows: a symbol menu caption ("0".."9", "A",
// "-", ...), followed by "." when the point is lit as well; "." for the
// point alone and "blank" for nothing lit. Empty when it shows no symbol.
QString SymbolOfSegments(quint8 segments);

struct ReadBackRow {
    int index;       // position in the table, from 0
    QString code;    // as written
    quint8 segments; // what the code lights
    QString symbol;  // SymbolOfSegments, or "no symbol"
    bool operator==(const ReadBackRow &) const = default;
};
// One row per entry; nullopt when the assignment is not usable.
std::optional<QList<ReadBackRow>> ReadBackRows(const PinOut &pinOut, const QList<TableEntry> &entries);

inline constexpr const char *NoSymbolText = "no symbol";

} // namespace lumora
