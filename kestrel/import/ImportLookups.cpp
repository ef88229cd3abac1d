#include "import/ImportLookups.h"

#include <tuple>

#include "common/CatalogueCase.h"
#include "db/NameIndexes.h"

#include <algorithm>
#include <map>

namespace {

const QString kClassTypes = QStringLiteral(
    "SELECT DBID, ID, S_TYPENAME, RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE CLASSDBID = :VAR_CLASSDBID AND "
    "CLASSID = :VAR_CLASSID;");
// "+ 0" keeps the engine off an index on the class (a foreign key to it,
// in catalogues made by other programs): combined with the key or name
// index, it would walk every element type of the class at each read, and
// a run refreshes once per group of rows.
const QString kClassTypesAfter = QStringLiteral(
    "SELECT DBID, ID, S_TYPENAME, RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE DBID = :VAR_DBID AND ID > :VAR_ID "
    "AND CLASSDBID + 0 = :VAR_CLASSDBID AND CLASSID + 0 = :VAR_CLASSID;");
// Names of the sheet read through the index on UPCASE(S_TYPENAME), this
// many to a statement; a short last group repeats its first name.
constexpr int kNamesPerRead = 64;
// Longer texts cannot be the upper case of a stored name.
constexpr int kNameWidth = 256;
const QString kLocalDBId = QStringLiteral("EXECUTE PROCEDURE GET_LOCAL_DBID;");
const QString kLastTypeId = QStringLiteral("SELECT GEN_ID(GEN_T_ELEMENT_TYPE, 0) AS G FROM RDB$DATABASE;");

// `expression` is the index's own, so that the engine reads through it.
QString namedTypesSql(const QString &expression)
{
    QStringList params;
    for (int i = 0; i < kNamesPerRead; ++i)
        params << QStringLiteral(":K%1").arg(i);
    return QStringLiteral("SELECT DBID, ID, S_TYPENAME, RDB$RECORD_VERSION AS V FROM T_ELEMENT_TYPE WHERE "
                          "%1 IN (%2) AND CLASSDBID + 0 = :VAR_CLASSDBID AND CLASSID + 0 = :VAR_CLASSID;")
        .arg(expression, params.join(QStringLiteral(", ")));
}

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
keyRanges(const std::vector<CatalogueKey> &types, std::size_t perRange)
{
    std::vector<CatalogueKey> sorted = types;
    std::sort(sorted.begin(), sorted.end(),
              [](const CatalogueKey &a, const CatalogueKey &b) { return std::tie(a.dbid, a.id) < std::tie(b.dbid, b.id); });
    std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>> out;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && j + 1 - i < perRange && sorted[j + 1].dbid == sorted[i].dbid)
            ++j;
        out.push_back({sorted[i].dbid, {sorted[i].id, sorted[j].id}});
        i = j + 1;
    }
    return out;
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

void ClassTypeNames::readRows(fb::Query &q, bool track)
{
    const fb::Field dbid = q.fieldByName("DBID"), id = q.fieldByName("ID"), name = q.fieldByName("S_TYPENAME"),
                    version = q.fieldByName("V");
    // Rows come in the order in which a lookup that scans or uses an index
    // meets them, so the first of two equal names is the one it returns.
    // The highest ID is kept per run of equal DBIDs: rows mostly share one.
    std::optional<CatalogueKey> highest;
    for (; !q.eof(); q.next()) {
        const CatalogueKey key{keyOf(dbid), keyOf(id)};
        if (!track) {
        } else if (highest && highest->dbid == key.dbid) {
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

void ClassTypeNames::readNamed(fb::Database &db, fb::Transaction &tr)
{
    // An index on the first characters finds every name that begins as a
    // wanted one does; readRows keeps the wanted ones.
    QSet<QString> indexKeys;
    for (const QString &k : std::as_const(*m_wanted))
        if (m_nameKey.width > 0 || k.size() <= kNameWidth)
            indexKeys.insert(m_nameKey.keyOf(k));
    const QStringList keys(indexKeys.begin(), indexKeys.end());
    if (keys.isEmpty())
        return;
    fb::Query q(db, tr);
    q.setSql(namedTypesSql(m_nameKey.expression));
    for (qsizetype at = 0; at < keys.size(); at += kNamesPerRead) {
        for (int i = 0; i < kNamesPerRead; ++i)
            q.paramByName(QStringLiteral("K%1").arg(i)).setString(keys.value(at + i, keys[at]));
        q.paramByName("VAR_CLASSDBID").setInteger(m_classDBId);
        q.paramByName("VAR_CLASSID").setInteger(m_classId);
        q.open();
        readRows(q, false);
    }
}

bool ClassTypeNames::readKeyBounds(fb::Database &db, fb::Transaction &tr, bool probing)
{
    try {
        fb::Query q(db, tr);
        q.setSql(kLocalDBId);
        q.execute();
        const std::optional<std::int64_t> dbid = integerOf(q.fieldByName("O_DBID"));
        q.close();
        q.setSql(kLastTypeId);
        q.open();
        const std::optional<std::int64_t> last = integerOf(q.fieldByName("G"));
        q.close();
        if (!dbid || !last || *dbid < 0 || *last < 0)
            return false;
        m_localDBId = std::uint32_t(*dbid);
        m_lastId = std::uint32_t(*last);
        return true;
    } catch (const fb::FirebirdError &) {
        if (!probing)
            throw;
        return false;
    }
}

void ClassTypeNames::load(fb::Database &db, fb::Transaction &tr, std::uint32_t classDBId, std::uint32_t classId)
{
    m_classDBId = classDBId;
    m_classId = classId;
    m_names.clear();
    m_highestId.clear();
    // With the index, only the sheet's names are read: the class may be
    // large. The run's own key and the generator tell where the rows that
    // other runs add begin.
    m_nameKey = m_wanted ? nameindex::find(db, tr, QStringLiteral("T_ELEMENT_TYPE")) : nameindex::NameKey();
    m_byIndex = m_nameKey.found() && readKeyBounds(db, tr);
    m_bounded = false;
    if (m_byIndex) {
        readNamed(db, tr);
        return;
    }
    fb::Query q(db, tr);
    q.setSql(kClassTypes);
    q.paramByName("VAR_CLASSDBID").setInteger(classDBId);
    q.paramByName("VAR_CLASSID").setInteger(classId);
    q.open();
    readRows(q, true);
}

void ClassTypeNames::refreshCommitted(fb::Database &db, fb::Transaction &tr)
{
    if (m_byIndex) {
        // Holding the class, no other run has rows in it that are not
        // committed, and the rows it adds later get keys above the
        // generator's value now.
        // The load found both; failing now is the engine's own error (a lost
        // connection among them), which the run must see as it is.
        if (!readKeyBounds(db, tr, false))
            throw fb::DatabaseError(QStringLiteral("The element type keys of the catalogue cannot be read"));
        if (!m_bounded) {
            // The first time: the names again, with what was committed since
            // the load.
            readNamed(db, tr);
            m_bounded = true;
            seen({m_localDBId, m_lastId});
            return;
        }
    } else if (m_highestId.isEmpty()) {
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
        readRows(q, true);
    }
    if (m_byIndex)
        seen({m_localDBId, m_lastId});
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
