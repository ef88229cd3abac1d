#include "import/ImportLookups.h"

#include "common/CatalogueCase.h"

#include <algorithm>
#include <map>

namespace {

const QString kClassTypes = QStringLiteral(
    "SELECT DBID, ID, S_TYPENAME, RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE CLASSDBID = :VAR_CLASSDBID AND "
    "CLASSID = :VAR_CLASSID;");
const QString kClassTypesAfter = QStringLiteral(
    "SELECT DBID, ID, S_TYPENAME, RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE DBID = :VAR_DBID AND ID > :VAR_ID "
    "AND CLASSDBID = "
    ":VAR_CLASSDBID AND CLASSID = :VAR_CLASSID;");
const QString kValuesOf = QStringLiteral(
    "SELECT ELEMENTTYPEDBID, ELEMENTTYPEID, UPID FROM T_PARAM WHERE ELEMENTTYPEDBID = :VAR_DBID AND ELEMENTTYPEID "
    "BETWEEN :VAR_LOW AND :VAR_HIGH;");
const QString kPinsOf = QStringLiteral(
    "SELECT ELEMENTTYPEDBID, ELEMENTTYPEID, V_NUM, DBID, ID, S_NAME, S_DESCRIPTION, V_ASSIGN FROM T_PIN WHERE "
    "ELEMENTTYPEDBID = :VAR_DBID AND ELEMENTTYPEID BETWEEN :VAR_LOW AND :VAR_HIGH;");

// Reading a value once per field and row: these loops run for every row of
// a large table.
std::optional<std::int64_t> integerOf(const fb::Field &f)
{
    const fb::Value v = f.value();
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    if (std::holds_alternative<std::monostate>(v))
        return std::nullopt;
    return f.asInteger();
}

std::uint32_t keyOf(const fb::Field &f) { return std::uint32_t(integerOf(f).value_or(0)); }

std::optional<QString> textOf(const fb::Field &f)
{
    fb::Value v = f.value();
    if (auto *s = std::get_if<QString>(&v))
        return std::move(*s);
    if (std::holds_alternative<std::monostate>(v))
        return std::nullopt;
    return f.asString();
}

} // namespace

std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>>
keyRanges(const std::vector<CatalogueKey> &types)
{
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> byDBId;
    for (const CatalogueKey &k : types) {
        auto [it, fresh] = byDBId.try_emplace(k.dbid, k.id, k.id);
        if (!fresh) {
            it->second.first = std::min(it->second.first, k.id);
            it->second.second = std::max(it->second.second, k.id);
        }
    }
    return {byDBId.begin(), byDBId.end()};
}

// ---- ClassTypeNames ----

void ClassTypeNames::seen(CatalogueKey key)
{
    std::uint32_t &highest = m_highestId[key.dbid];
    highest = std::max(highest, key.id);
}

void ClassTypeNames::keepOnly(const QStringList &names)
{
    QSet<QString> keys;
    keys.reserve(names.size());
    for (const QString &n : names)
        keys.insert(catalogueKey(n));
    m_wanted = std::move(keys);
}

void ClassTypeNames::readRows(fb::Query &q)
{
    const fb::Field dbid = q.fieldByName("DBID"), id = q.fieldByName("ID"), name = q.fieldByName("S_TYPENAME"),
                    version = q.fieldByName("V");
    // Rows come in the order in which a lookup that scans or uses an index
    // meets them, so the first of two equal names is the one it returns.
    // The highest ID is kept per run of equal DBIDs: rows mostly share one.
    std::optional<CatalogueKey> highest;
    for (; !q.eof(); q.next()) {
        const CatalogueKey key{keyOf(dbid), keyOf(id)};
        if (highest && highest->dbid == key.dbid) {
            highest->id = std::max(highest->id, key.id);
        } else {
            if (highest)
                seen(*highest);
            highest = key;
        }
        std::optional<QString> text = textOf(name);
        if (!text)
            continue;
        QString k = catalogueKey(*text);
        if (m_wanted && !m_wanted->contains(k))
            continue;
        m_names.load(k, Type{key, std::move(*text), integerOf(version).value_or(-1)});
    }
    if (highest)
        seen(*highest);
    q.close();
}

void ClassTypeNames::load(fb::Database &db, fb::Transaction &tr, std::uint32_t classDBId, std::uint32_t classId)
{
    m_classDBId = classDBId;
    m_classId = classId;
    m_names.clear();
    m_highestId.clear();
    fb::Query q(db, tr);
    q.setSql(kClassTypes);
    q.paramByName("VAR_CLASSDBID").setInteger(classDBId);
    q.paramByName("VAR_CLASSID").setInteger(classId);
    q.open();
    readRows(q);
}

void ClassTypeNames::refreshCommitted(fb::Database &db, fb::Transaction &tr)
{
    if (m_highestId.isEmpty()) {
        // No key to read on from. Called between groups, so everything this
        // run added is committed and read back too.
        load(db, tr, m_classDBId, m_classId);
        return;
    }
    fb::Query q(db, tr);
    q.setSql(kClassTypesAfter);
    const auto highest = m_highestId; // seen() changes the map while it is walked
    for (auto it = highest.constBegin(); it != highest.constEnd(); ++it) {
        q.paramByName("VAR_DBID").setInteger(it.key());
        q.paramByName("VAR_ID").setInteger(it.value());
        q.paramByName("VAR_CLASSDBID").setInteger(m_classDBId);
        q.paramByName("VAR_CLASSID").setInteger(m_classId);
        q.open();
        readRows(q);
    }
}

const ClassTypeNames::Type *ClassTypeNames::find(const QString &name) const { return m_names.find(catalogueKey(name)); }

void ClassTypeNames::added(CatalogueKey key, const QString &name)
{
    seen(key);
    m_names.addFirst(catalogueKey(name), Type{key, name});
}

// ---- StoredValues ----

void StoredValues::read(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types)
{
    std::vector<CatalogueKey> wanted;
    QSet<CatalogueKey> wantedSet;
    for (const CatalogueKey &k : types)
        if (!m_read.contains(k) && !wantedSet.contains(k)) {
            wanted.push_back(k);
            wantedSet.insert(k);
        }
    if (wanted.empty())
        return;
    fb::Query q(db, tr);
    q.setSql(kValuesOf);
    for (const auto &[dbidValue, range] : keyRanges(wanted)) {
        q.paramByName("VAR_DBID").setInteger(dbidValue);
        q.paramByName("VAR_LOW").setInteger(range.first);
        q.paramByName("VAR_HIGH").setInteger(range.second);
        q.open();
        const fb::Field dbid = q.fieldByName("ELEMENTTYPEDBID"), id = q.fieldByName("ELEMENTTYPEID"),
                        upid = q.fieldByName("UPID");
        for (; !q.eof(); q.next()) {
            const CatalogueKey type{keyOf(dbid), keyOf(id)};
            if (!wantedSet.contains(type))
                continue;
            if (const auto u = textOf(upid))
                m_values.load(ValueKey{type, catalogueKey(*u)}, true);
        }
        q.close();
    }
    for (const CatalogueKey &k : wanted)
        m_read.insert(k);
}

bool StoredValues::has(CatalogueKey type, const QString &upid) const
{
    return m_values.find(ValueKey{type, catalogueKey(upid)}) != nullptr;
}

void StoredValues::added(CatalogueKey type, const QString &upid)
{
    m_values.addFirst(ValueKey{type, catalogueKey(upid)}, true);
}

// ---- StoredPins ----

void StoredPins::read(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types)
{
    readPins(db, tr, types, false);
}

void StoredPins::reread(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types)
{
    readPins(db, tr, types, true);
}

void StoredPins::readPins(fb::Database &db, fb::Transaction &tr, const std::vector<CatalogueKey> &types, bool again)
{
    if (types.empty())
        return;
    const QSet<CatalogueKey> wanted(types.begin(), types.end());
    QSet<PinKey> seenAgain;
    fb::Query q(db, tr);
    q.setSql(kPinsOf);
    for (const auto &[dbidValue, range] : keyRanges(types)) {
        q.paramByName("VAR_DBID").setInteger(dbidValue);
        q.paramByName("VAR_LOW").setInteger(range.first);
        q.paramByName("VAR_HIGH").setInteger(range.second);
        q.open();
        const fb::Field etDBId = q.fieldByName("ELEMENTTYPEDBID"), etId = q.fieldByName("ELEMENTTYPEID"),
                        num = q.fieldByName("V_NUM"), dbid = q.fieldByName("DBID"), id = q.fieldByName("ID"),
                        name = q.fieldByName("S_NAME"), description = q.fieldByName("S_DESCRIPTION"),
                        assign = q.fieldByName("V_ASSIGN");
        for (; !q.eof(); q.next()) {
            const CatalogueKey type{keyOf(etDBId), keyOf(etId)};
            const std::optional<std::int64_t> n = integerOf(num);
            if (!n || !wanted.contains(type))
                continue;
            const PinKey k{type, int(*n)};
            const Pin p{{keyOf(dbid), keyOf(id)}, textOf(name).value_or(QString()),
                        textOf(description).value_or(QString()), integerOf(assign).value_or(0)};
            // Read again, the first row of a number replaces what was known,
            // and a second row of the same number is passed over, as read() does.
            if (again && !seenAgain.contains(k)) {
                seenAgain.insert(k);
                m_pins.reload(k, p);
            } else {
                m_pins.load(k, p);
            }
        }
        q.close();
    }
}

const StoredPins::Pin *StoredPins::find(CatalogueKey type, int number) const
{
    return m_pins.find(PinKey{type, number});
}

void StoredPins::stored(CatalogueKey type, int number, const Pin &pin) { m_pins.set(PinKey{type, number}, pin); }
