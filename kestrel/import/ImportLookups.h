#pragma once
// What the imports look up for every sheet row, read from the catalogue once
// per run and answered from memory: element types of a class by name, values
// already stored for an element type, pins by element type. Each answers as
// its statement would (the same row, letter case compared as UPCASE does),
// and costs the same for every row however large the catalogue is, also on
// catalogues without any index beyond the primary keys.
//
// Changes that a run makes are added as it makes them. A transaction or a
// savepoint that is rolled back takes its changes back through mark() and
// undoTo().

#include "db/FbClient.h"
#include "db/NameIndexes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct CatalogueKey {
    std::uint32_t dbid = 0;
    std::uint32_t id = 0;
    friend bool operator==(const CatalogueKey &a, const CatalogueKey &b) { return a.dbid == b.dbid && a.id == b.id; }
};
inline size_t qHash(const CatalogueKey &k, size_t seed = 0) noexcept
{
    return ::qHash((quint64(k.dbid) << 32) | k.id, seed);
}

// Undo records of one lookup: each entry restores one key to what it held
// before a change.
template <class Key, class Value>
class UndoableHash {
public:
    const Value *find(const Key &k) const
    {
        const auto it = m_map.constFind(k);
        return it == m_map.constEnd() ? nullptr : &*it;
    }
    // Sets k unless it is there already; the first row stays, as a FIRST 1
    // lookup keeps returning it.
    void addFirst(const Key &k, const Value &v)
    {
        if (m_map.contains(k))
            return;
        m_undo.push_back({k, std::nullopt});
        m_map.insert(k, v);
    }
    void set(const Key &k, const Value &v)
    {
        const auto it = m_map.constFind(k);
        m_undo.push_back({k, it == m_map.constEnd() ? std::nullopt : std::optional<Value>(*it)});
        m_map.insert(k, v);
    }
    // Adds without an undo record: rows that were there before the run.
    void load(const Key &k, const Value &v)
    {
        if (!m_map.contains(k))
            m_map.insert(k, v);
    }
    // Sets without an undo record: a row as another run committed it.
    void reload(const Key &k, const Value &v) { m_map.insert(k, v); }
    std::size_t mark() const { return m_undo.size(); }
    void undoTo(std::size_t mark)
    {
        while (m_undo.size() > mark) {
            auto &[k, old] = m_undo.back();
            if (old)
                m_map.insert(k, *old);
            else
                m_map.remove(k);
            m_undo.pop_back();
        }
    }
    // The changes up to here are committed: they need no undo any more.
    void commit() { m_undo.clear(); }
    void clear()
    {
        m_map.clear();
        m_undo.clear();
    }
    qsizetype size() const { return m_map.size(); }

private:
    QHash<Key, Value> m_map;
    std::vector<std::pair<Key, std::optional<Value>>> m_undo;
};

// The element types of one class, by the catalogue's upper case of their
// names: what "UPCASE(S_TYPENAME) = :name AND class" finds.
class ClassTypeNames {
public:
    struct Type {
        CatalogueKey key;
        QString name; // as the catalogue spells it
        std::int64_t version = -1; // of its row when read; -1 when made by this run
    };

    // Keeps only these names (any letter case) from the loads and refreshes
    // that follow; find() then answers for them alone. A run asks for the
    // names of its sheet, so a large class costs one pass and no more.
    void keepOnly(const QStringList &names);
    // Reads the class in `tr`, which must be active. With keepOnly() on a
    // catalogue that has an index on UPCASE(S_TYPENAME), only those names
    // are read, through it; otherwise one pass over the class.
    void load(fb::Database &db, fb::Transaction &tr, std::uint32_t classDBId, std::uint32_t classId);
    // Adds the element types of the class that other connections committed
    // since the load or the last refresh (keys above the highest one seen,
    // read by primary key). Call it in the writing transaction once it holds
    // the class, before the first lookup of a group of rows. A class that had
    // no element type at the load is read again whole. After a load through
    // the index, the first refresh reads the names again and later ones
    // read on from the generator's value at the one before.
    void refreshCommitted(fb::Database &db, fb::Transaction &tr);
    // The last load read the names through the index.
    bool byNameIndex() const { return m_byIndex; }

    const Type *find(const QString &name) const;
    // An element type this run created.
    void added(CatalogueKey key, const QString &name);

    std::size_t mark() const { return m_names.mark(); }
    void undoTo(std::size_t mark) { m_names.undoTo(mark); }
    void commit() { m_names.commit(); }
    qsizetype size() const { return m_names.size(); }

private:
    void seen(CatalogueKey key);
    // Takes the rows of an open query of DBID, ID, S_TYPENAME and closes it;
    // `track` keeps their highest keys.
    void readRows(fb::Query &q, bool track);
    // The wanted names through the index.
    void readNamed(fb::Database &db, fb::Transaction &tr);
    // The catalogue's own DBID and the element type generator's value; false
    // when the catalogue has no such procedure or generator.
    bool readKeyBounds(fb::Database &db, fb::Transaction &tr, bool probing = true);

    std::optional<QSet<QString>> m_wanted;
    nameindex::NameKey m_nameKey;
    std::uint32_t m_classDBId = 0;
    std::uint32_t m_classId = 0;
    UndoableHash<QString, Type> m_names;
    QHash<std::uint32_t, std::uint32_t> m_highestId; // per DBID
    bool m_byIndex = false;
    bool m_bounded = false; // a refresh after an index load has set the keys to read on from
    std::uint32_t m_localDBId = 0;
    std::uint32_t m_lastId = 0;
};

// The UPIDs of the values stored for element types: what "UPCASE(UPID) =
// :upid AND element type" finds. Element types are read when first asked
// for, several in one statement.
class StoredValues {
public:
    // Reads the values of these element types (those that are not read yet)
    // in `tr`.
    void read(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types);
    // True when the element type has a value with this UPID; the element
    // type must have been read or created by the run.
    bool has(CatalogueKey type, const QString &upid) const;
    bool isRead(CatalogueKey type) const { return m_read.contains(type); }
    // The element type is to be read again: another run may have added to it.
    void forget(CatalogueKey type) { m_read.remove(type); }
    // An element type this run created: it has no values yet.
    void created(CatalogueKey type) { m_read.insert(type); }
    void added(CatalogueKey type, const QString &upid);

    std::size_t mark() const { return m_values.mark(); }
    void undoTo(std::size_t mark) { m_values.undoTo(mark); }
    void commit() { m_values.commit(); }

private:
    struct ValueKey {
        CatalogueKey type;
        QString upid;
        friend bool operator==(const ValueKey &a, const ValueKey &b) { return a.type == b.type && a.upid == b.upid; }
        friend size_t qHash(const ValueKey &k, size_t seed = 0) noexcept { return qHashMulti(seed, k.type, k.upid); }
    };
    UndoableHash<ValueKey, bool> m_values;
    QSet<CatalogueKey> m_read;
};

// The pins of element types by number: what "V_NUM = :num AND element type"
// finds.
class StoredPins {
public:
    struct Pin {
        CatalogueKey key;
        QString name;
        QString description;
        std::int64_t assign = 0;
    };
    // Reads the pins of these element types in `tr`: one statement for all
    // of them.
    void read(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types);
    // Reads them again, taking what other runs committed since; call it
    // between groups of rows, when this run has nothing to undo.
    void reread(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types);
    const Pin *find(CatalogueKey type, int number) const;
    void stored(CatalogueKey type, int number, const Pin &pin);

    std::size_t mark() const { return m_pins.mark(); }
    void undoTo(std::size_t mark) { m_pins.undoTo(mark); }
    void commit() { m_pins.commit(); }

private:
    struct PinKey {
        CatalogueKey type;
        int number;
        friend bool operator==(const PinKey &a, const PinKey &b) { return a.type == b.type && a.number == b.number; }
        friend size_t qHash(const PinKey &k, size_t seed = 0) noexcept { return qHashMulti(seed, k.type, k.number); }
    };
    void readPins(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types, bool again);
    UndoableHash<PinKey, Pin> m_pins;
};

// Element types grouped by DBID with the lowest and highest ID of each group:
// one range read per group finds the rows of all of them, by index where
// there is one and in one pass where there is none. A group holds at most
// `perRange` element types (in ID order), for reads that must stay short.
std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>>
keyRanges(const std::vector<CatalogueKey> &types, std::size_t perRange = std::size_t(-1));
