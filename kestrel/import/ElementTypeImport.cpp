#include "import/ElementTypeImport.h"

#include "common/CatalogueCase.h"
#include "common/HeaderAnnotation.h"
#include "common/ParamData.h"
#include "common/StrUtils.h"
#include "db/ParamText.h"
#include "db/WriteLocks.h"
#include "import/CommitGroups.h"
#include "import/ImportErrors.h"
#include "import/ImportLookups.h"
#include "import/LastingFailures.h"
#include "workbook/Workbook.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <optional>
#include <vector>

namespace {

const QString kBaseParamLookup = QStringLiteral(
    "SELECT FIRST 1 SKIP 0 DBID, ID, UNITDBID, UNITID, S_NAME, S_DESCRIPTION, V_SELVALTYPE FROM T_BASE_PARAM "
    "WHERE UPPER(UPID) = :VAR_UPID AND CLASSDBID = :VAR_CLASSDBID AND CLASSID = :VAR_CLASSID;");
const QString kUnitLookup = QStringLiteral(
    "SELECT FIRST 1 SKIP 0 DBID, ID FROM T_UNIT WHERE (UPCASE(S_PREFIX) = :VAR_NAME) OR (UPCASE(S_NAME) = :VAR_NAME);");
const QString kInsertBaseParam = QStringLiteral(
    "EXECUTE PROCEDURE INSERT_BASE_PARAM (:I_CLASSDBID, :I_CLASSID, :I_UNITDBID, :I_UNITID, :I_S_NAME, "
    ":I_S_DESCRIPTION, :I_V_SELVALTYPE, :I_UPID, :I_V_FLAG, :I_C_TIMESTAMP);");
// A case or maker is found by a part of its name; the escape character
// keeps a "%" or "_" of the cell from matching any text.
const QString kCaseLookup = QStringLiteral(
    "SELECT FIRST 1 SKIP 0 DBID, ID FROM T_CASE WHERE UPCASE(S_TYPENAME) LIKE :VAR_S_TYPENAME ESCAPE '\\'\n;");
const QString kMakerLookup =
    QStringLiteral("SELECT FIRST 1 SKIP 0 DBID, ID FROM T_MAKER WHERE UPCASE(S_NAME) LIKE :VAR_S_NAME ESCAPE '\\';");
const QString kInsertElementType = QStringLiteral(
    "EXECUTE PROCEDURE INSERT_ELEMENT_TYPE (:I_CLASSDBID, :I_CLASSID, :I_CASEDBID, :I_CASEID, :I_MAKERDBID, "
    ":I_MAKERID, :I_S_TYPENAME, :I_S_MARKING, :I_S_DESCRIPTION, :I_B_IMAGE, :I_S_DATASHEET, :I_V_FLAG, "
    ":I_C_TIMESTAMP)");
const QString kInsertParam = QStringLiteral(
    "EXECUTE PROCEDURE INSERT_PARAM (:I_ELEMENTTYPEDBID, :I_ELEMENTTYPEID, :I_BASEPARAMDBID, :I_BASEPARAMID, "
    ":I_UNITDBID, :I_UNITID, :I_S_NAME, :I_S_DESCRIPTION, :I_V_MINVAL, :I_V_TYPEVAL, :I_V_MAXVAL, :I_S_STRVAL, "
    ":I_V_BOOLVAL, :I_S_TESTCOND, :I_UPID, :I_V_FLAG, :I_C_TIMESTAMP);");

constexpr int kNoPosition = -1;
constexpr int kHeaderRow = 0;
constexpr int kFirstDataRow = 1;
// The fixed columns of a data row before its values.
constexpr int kTypeNameColumn = 0;
constexpr int kMarkingColumn = 1;
constexpr int kDescriptionColumn = 2;
constexpr int kCaseColumn = 3;
constexpr int kMakerColumn = 4;
// The flag word of a base parameter or element type this import creates.
constexpr int kNewRowFlags = 0;

// The LIKE pattern of texts that contain `part`, with its wildcards taken
// as they stand.
QString containsPattern(const QString &part)
{
    QString p;
    p.reserve(part.size() + 2);
    p += QLatin1Char('%');
    for (const QChar ch : part) {
        if (ch == u'\\' || ch == u'%' || ch == u'_')
            p += QLatin1Char('\\');
        p += ch;
    }
    p += QLatin1Char('%');
    return p;
}

std::uint32_t key(const fb::Field &f) { return f.isNull() ? 0 : std::uint32_t(f.asInteger()); }

// A base parameter the lookup found: its keys and texts from the row, and
// the lookup closed.
void takeFoundBaseParam(TBaseParamData &rec, fb::Query &q)
{
    rec.BaseParamDBId = key(q.fieldByName("DBID"));
    rec.BaseParamId = key(q.fieldByName("ID"));
    rec.UnitDBId = key(q.fieldByName("UNITDBID"));
    rec.UnitId = key(q.fieldByName("UNITID"));
    rec.setName(q.fieldByName("S_NAME").asString());
    rec.setDescription(q.fieldByName("S_DESCRIPTION").asString());
    rec.SelValueType = std::uint8_t(q.fieldByName("V_SELVALTYPE").asInteger());
    q.close();
}

QString foundBaseParamText(const TBaseParamData &r)
{
    return QStringLiteral("Find Base Param in DB: \"%1\" [%2:%3]; Unit [%4:%5]; UPID \"%6\"")
        .arg(r.Name, QString::number(r.BaseParamDBId), QString::number(r.BaseParamId), QString::number(r.UnitDBId),
             QString::number(r.UnitId), r.UPID);
}

// A reference stored as its key pair, or as two NULLs when there is none.
void setKeyPair(fb::Param dbidParam, fb::Param idParam, std::uint32_t dbid, std::uint32_t id)
{
    if (id != 0) {
        dbidParam.setInteger(dbid);
        idParam.setInteger(id);
    } else {
        dbidParam.setNull();
        idParam.setNull();
    }
}

void setKeyPair(fb::Query &q, const char *dbidName, const char *idName, std::uint32_t dbid, std::uint32_t id)
{
    setKeyPair(q.paramByName(dbidName), q.paramByName(idName), dbid, id);
}

QString errorMessage(const std::exception &e)
{
    if (writelock::isLockConflict(e))
        return QStringLiteral("conflict with another import (%1)").arg(exceptionText(e));
    return exceptionText(e);
}

// The records of the list in order; an empty list has none.
std::vector<TBaseParamData *> recordsOf(TDataList &list)
{
    std::vector<TBaseParamData *> out;
    if (list.Empty())
        return out;
    for (list.First(); !list.Eof(); list.Next())
        out.push_back(static_cast<TBaseParamData *>(list.CurrentItemData()));
    return out;
}

// Bits of the flag word stored with every parameter value.
namespace valueflag {
constexpr std::uint32_t NumberSet = 1;    // numbers written as a ";" list
constexpr std::uint32_t NoLinkToBase = 4; // column marked NOLINKTOBP
constexpr std::uint32_t Nominal = 8;      // column marked NOMINAL
constexpr std::uint32_t PlusMinus = 16;   // value given with "+/-"
constexpr std::uint32_t Bound = 32;       // value given with ">", "<" or "~"
} // namespace valueflag

// The flag word of value `d` in the column of `rec`.
std::uint32_t valueFlags(const TBaseParamData &rec, const TParamData &d)
{
    std::uint32_t flags = 0;
    // A column that shows precision keeps its ";" list as three numbers.
    if (d.StrVal.isEmpty() && d.UsageSetNumVal && rec.SelValueType != SelValueTypeShowingPrecision)
        flags |= valueflag::NumberSet;
    if (rec.NoLToBP)
        flags |= valueflag::NoLinkToBase;
    if (rec.UsageAsNominal)
        flags |= valueflag::Nominal;
    if (d.UsageABSVal && !d.UsageValTypePrefix)
        flags |= valueflag::PlusMinus;
    if (d.UsageValTypePrefix && !d.UsageABSVal)
        flags |= valueflag::Bound;
    return flags;
}

// Reads a value text as the column's value type asks into `d`; false when
// the value cannot be stored.
bool readValue(int valType, const QString &value, TParamData &d)
{
    switch (valType) {
    case vtFloat:
        return ParseParamValue(value, d);
    case vtString:
        d.StrVal = value;
        return true;
    case vtBoolean:
        d.BoolVal = TextToBool(value);
        d.UsageBoolVal = true;
        return true;
    default:
        // Without a value type a text that is no number is kept as text.
        if (!ParseParamValue(value, d)) {
            d = TParamData();
            d.StrVal = value;
        }
        return true;
    }
}

// A record of the list for header column `h`, its UPID kept as `kept`.
std::unique_ptr<TBaseParamData> columnRecord(const THeaderAnnotation &h, const QString &kept)
{
    auto rec = std::make_unique<TBaseParamData>();
    rec->setUPID(kept);
    rec->ValType = std::uint8_t(h.ValType);
    rec->setTestCond(h.TestCond);
    rec->NoBP = h.NoBP;
    rec->NoLToBP = h.NoLToBP;
    rec->SkipParam = h.SkipParam;
    return rec;
}

// A record keeps at most UPIDCapacity characters of its UPID. Each kept
// text with the header column its UPID came from first, so that two UPIDs
// never meet on one kept text.
class KeptUPIDs {
public:
    struct Column {
        QString upid;
        int column;
    };
    // The earlier column whose other UPID is kept as `kept` too, if any.
    std::optional<Column> clash(const QString &upid, const QString &kept, int column)
    {
        const auto earlier = m_first.constFind(kept);
        if (earlier == m_first.constEnd()) {
            m_first.insert(kept, {upid, column});
            return std::nullopt;
        }
        if (earlier->upid == upid)
            return std::nullopt;
        return *earlier;
    }

private:
    QHash<QString, Column> m_first;
};

class SilentPrompter final : public ImportPrompter {
public:
    void showError(const QString &, const QString &) override {}
    bool confirm(const QString &) override { return false; }
    bool askStop(const QString &) override { return true; }
};

} // namespace

// Every statement of a run, each prepared once on first use and run again
// with new parameters for every row.
struct ElementTypeImport::Statements {
    explicit Statements(CatalogueSession &s)
        : baseParamLookup(s.MainIBDatabase, s.MainIBTransaction), unitLookup(s.MainIBDatabase, s.MainIBTransaction),
          insertBaseParam(s.MainIBDatabase, s.MainIBTransaction),
          caseLookup(s.MainIBDatabase, s.MainIBTransaction), makerLookup(s.MainIBDatabase, s.MainIBTransaction),
          insertElementType(s.MainIBDatabase, s.MainIBTransaction), insertParam(s.MainIBDatabase, s.MainIBTransaction),
          lock(s.MainIBDatabase, s.MainIBTransaction)
    {
        baseParamLookup.setSql(kBaseParamLookup);
        unitLookup.setSql(kUnitLookup);
        insertBaseParam.setSql(kInsertBaseParam);
        caseLookup.setSql(kCaseLookup);
        makerLookup.setSql(kMakerLookup);
        insertElementType.setSql(kInsertElementType);
        insertParam.setSql(kInsertParam);
        static const char *const paramInputs[] = {
            "I_ELEMENTTYPEDBID", "I_ELEMENTTYPEID", "I_BASEPARAMDBID", "I_BASEPARAMID", "I_UNITDBID", "I_UNITID",
            "I_S_NAME", "I_S_DESCRIPTION", "I_V_MINVAL", "I_V_TYPEVAL", "I_V_MAXVAL", "I_S_STRVAL",
            "I_V_BOOLVAL", "I_S_TESTCOND", "I_UPID", "I_V_FLAG", "I_C_TIMESTAMP"};
        for (const char *name : paramInputs)
            ip.push_back(insertParam.paramByName(name));
    }
    // The inputs of INSERT_PARAM, looked up once: it runs for every value.
    enum InsertParamInput { ETDBID, ETID, BPDBID, BPID, UNITDBID, UNITID, NAME, DESCRIPTION, MINVAL, TYPEVAL, MAXVAL,
                            STRVAL, BOOLVAL, TESTCOND, UPID, FLAG, TIMESTAMP };
    std::vector<fb::Param> ip;
    fb::Query baseParamLookup, unitLookup, insertBaseParam;
    fb::Query caseLookup, makerLookup, insertElementType;
    fb::Query insertParam;
    // Class and element type row locks, and record versions.
    fb::Query lock;
    // The record versions of element type rows at which `values` knows them.
    writelock::KnownVersions versions;
    // The element types whose rows this group locked already.
    QSet<CatalogueKey> lockedTypes;
    // The existence check of every row and the presence check of every
    // value of an existing element type, answered from memory: "UPCASE(...)
    // = :name" scans the table on a catalogue without an index for it.
    ClassTypeNames names;
    StoredValues values;
    // Where the row and the group in progress began, to take them back.
    std::size_t namesRow = 0, valuesRow = 0, namesGroup = 0, valuesGroup = 0;
    void markGroup()
    {
        lockedTypes.clear();
        namesGroup = names.mark();
        valuesGroup = values.mark();
    }
    void markRow()
    {
        namesRow = names.mark();
        valuesRow = values.mark();
    }
    void undoRow()
    {
        names.undoTo(namesRow);
        values.undoTo(valuesRow);
    }
    void undoGroup()
    {
        names.undoTo(namesGroup);
        values.undoTo(valuesGroup);
    }
    void commitGroup()
    {
        names.commit();
        values.commit();
    }
    // How many characters INSERT_ELEMENT_TYPE stores in a description, read
    // once from the catalogue; -1 when it declares no length.
    std::optional<qsizetype> descriptionCapacity;

    // The inputs of INSERT_PARAM for value `d` of column `rec` of element
    // type `type`.
    void bindValue(CatalogueKey type, const TBaseParamData &rec, const TParamData &d)
    {
        auto keyPair = [&](int dbidAt, int idAt, std::uint32_t dbid, std::uint32_t id) {
            setKeyPair(ip[size_t(dbidAt)], ip[size_t(idAt)], dbid, id);
        };
        auto textOrNull = [&](int at, const QString &text) { setTextOrNull(ip[size_t(at)], text); };
        ip[ETDBID].setInteger(type.dbid);
        ip[ETID].setInteger(type.id);
        if (rec.NoBP || rec.NoLToBP)
            keyPair(BPDBID, BPID, 0, 0);
        else
            keyPair(BPDBID, BPID, rec.BaseParamDBId, rec.BaseParamId);
        // The unit of the cell wins over the column's.
        if (d.UnitId != 0)
            keyPair(UNITDBID, UNITID, d.UnitDBId, d.UnitId);
        else
            keyPair(UNITDBID, UNITID, rec.UnitDBId, rec.UnitId);
        ip[NAME].setString(rec.Name);
        textOrNull(DESCRIPTION, rec.Description);
        // A text value carries no number and no Boolean.
        const bool numeric = d.StrVal.isEmpty();
        auto setNumber = [&](int at, bool use, double v) {
            if (numeric && use)
                ip[size_t(at)].setFloat(v);
            else
                ip[size_t(at)].setNull();
        };
        setNumber(MINVAL, d.UsageMinVal, d.MinVal);
        setNumber(TYPEVAL, d.UsageTypeVal, d.TypeVal);
        setNumber(MAXVAL, d.UsageMaxVal, d.MaxVal);
        textOrNull(STRVAL, d.StrVal);
        if (numeric && d.UsageBoolVal)
            ip[BOOLVAL].setInteger(BoolToInt(d.BoolVal));
        else
            ip[BOOLVAL].setNull();
        textOrNull(TESTCOND, d.TestCond);
        ip[UPID].setString(rec.UPID);
        ip[FLAG].setInteger(d.Flag);
        ip[TIMESTAMP].setTimestamp(QDateTime::currentDateTime());
    }

    // Units, cases and makers are not changed by a run, so each distinct
    // name is looked up once per run; a sheet repeats them on every row.
    struct Key {
        bool found = false;
        std::uint32_t dbid = 0;
        std::uint32_t id = 0;
    };
    QHash<QString, Key> units, cases, makers;

    ImportStats *stats = nullptr;

    Key lookup(fb::Query &q, const char *param, const QString &value, QHash<QString, Key> &cache)
    {
        const auto it = cache.constFind(value);
        if (it != cache.constEnd())
            return *it;
        if (!fitsParam(q, QString::fromLatin1(param), value)) {
            cache.insert(value, Key());
            return Key();
        }
        const StatTimer timer(stats, &ImportStats::lookupNs);
        q.paramByName(param).setString(value);
        q.open();
        Key k;
        k.found = !q.eof();
        if (k.found) {
            k.dbid = key(q.fieldByName("DBID"));
            k.id = key(q.fieldByName("ID"));
        }
        q.close();
        cache.insert(value, k);
        return k;
    }

    // The unit with this upper-case symbol or name; false when there is none.
    bool findUnit(const QString &name, std::uint32_t &dbid, std::uint32_t &id)
    {
        const Key k = lookup(unitLookup, "VAR_NAME", name, units);
        if (k.found) {
            dbid = k.dbid;
            id = k.id;
        }
        return k.found;
    }
};

// The entries and stored-item count of one transaction, held back until it
// commits: a rolled-back transaction must not leave entries or totals that
// claim items it never stored.
struct ElementTypeImport::RowLog {
    struct Entry {
        int kind;
        int position;
        QString text;
        bool claimsStore;
        LogCell cell; // where the entry came from, kept for when it is written
    };
    std::vector<Entry> entries;
    std::int32_t importedBefore = 0;
    int row = 0;
    QString typeName;
    bool failed = false; // rolled back on its own already
};

ElementTypeImport::ElementTypeImport(const ImportContext &ctx, TDataList &list, const TImportClass &cls,
                                     TImportTotals &totals)
    : m_ctx(ctx), m_list(list), m_class(cls), m_totals(totals)
{
    static NoProgress noProgress;
    static SilentPrompter silent;
    if (!m_ctx.progress)
        m_ctx.progress = &noProgress;
    if (!m_ctx.prompter)
        m_ctx.prompter = &silent;
}

ElementTypeImport::~ElementTypeImport() = default;

void ElementTypeImport::ensureStatements()
{
    if (!m_st) {
        m_st = std::make_unique<Statements>(*m_ctx.db);
        m_st->stats = m_ctx.stats;
    }
}

void ElementTypeImport::log(int kind, int position, const QString &text, bool claimsStore)
{
    if (m_rowLog)
        m_rowLog->entries.push_back({kind, position, text, claimsStore, m_ctx.log ? m_ctx.log->logCell() : LogCell()});
    else if (m_ctx.log)
        m_ctx.log->AddLog(kind, position, text);
}

bool ElementTypeImport::ImportBaseParams(bool Test)
{
    m_list.Clear();
    if (!m_ctx.db || !m_ctx.db->connected())
        return true;
    log(lekInfo, kNoPosition, QStringLiteral("Import data to Class \"") + m_class.Name + QStringLiteral("\""));
    const Page *page = m_ctx.page;
    if (!page || page->columnCount() <= FirstParamColumn || page->rowCount() == 0)
        return true;
    ensureStatements();
    return readBaseParamColumns() && createBaseParams(Test);
}

bool ElementTypeImport::readBaseParamColumns()
{
    const Page &page = *m_ctx.page;
    fb::Transaction &tr = m_ctx.db->MainIBTransaction;
    bool result = true;
    KeptUPIDs keptFrom;
    LastingFailures failures(m_ctx.prompter);
    for (int c = FirstParamColumn; c < page.columnCount(); ++c) {
        THeaderAnnotation h;
        if (!ReadHeaderAnnotationForImport(page.cellText(c, kHeaderRow), h))
            continue;
        const LogCellScope at(m_ctx.log, kHeaderRow, c);
        const QString kept = CutText(h.UPID, TBaseParamData::UPIDCapacity);
        if (const auto earlier = keptFrom.clash(h.UPID, kept, c)) {
            // Its values would be stored under the other column's UPID.
            log(lekError, c,
                QStringLiteral("ERROR: UPID \"%1\" is stored as \"%2\" like UPID \"%3\" of column %4; its values "
                               "are not imported")
                    .arg(h.UPID, kept, earlier->upid, QString::number(earlier->column)));
            ++m_totals.FTotalErrors;
            result = false;
            continue;
        }
        // One transaction per column.
        try {
            tr.start();
            if (!readBaseParamColumn(c, h, kept))
                result = false;
            tr.commit();
        } catch (const std::exception &e) {
            tr.rollback();
            result = false;
            const QString what = QStringLiteral("Base Param \"%1\"").arg(h.UPID);
            if (failures.stopAfter(e, what)) {
                log(lekError, c, failures.stoppedText(what, e));
                ++m_totals.FTotalErrors;
                break;
            }
        }
    }
    return result;
}

bool ElementTypeImport::readBaseParamColumn(int c, const THeaderAnnotation &h, const QString &kept)
{
    std::unique_ptr<TBaseParamData> rec = columnRecord(h, kept);
    fb::Query &q = m_st->baseParamLookup;
    // The UPID in full first: a catalogue may hold longer ones. Then as it is
    // kept, which is how this import creates them.
    auto find = [&](const QString &text) {
        return fitsParam(q, QStringLiteral("VAR_UPID"), text) && openBaseParamLookup(text);
    };
    if (find(h.UPID) || (kept != h.UPID && find(kept))) {
        takeFoundBaseParam(*rec, q);
        rec->UsageAsNominal = h.UsageAsNominal;
        const TBaseParamData &r = *rec;
        m_list.Add(rec.release());
        log(lekNone, kNoPosition, foundBaseParamText(r));
        ++m_totals.FTotalItemsFound;
        return true;
    }
    rec->setName(h.Name);
    rec->setDescription(h.Description);
    rec->SelValueType = std::uint8_t(h.SelValueType);
    if (h.UnitPrefix.isEmpty()) {
        // Without a unit a value cannot be a nominal one.
        rec->UsageAsNominal = false;
    } else if (m_st->findUnit(h.UnitPrefix, rec->UnitDBId, rec->UnitId)) {
        rec->UsageAsNominal = h.UsageAsNominal;
    } else {
        log(lekError, c, QStringLiteral("ERROR: Unit \"%1\" not found in DB").arg(h.UnitPrefix));
        ++m_totals.FTotalErrors;
        return false;
    }
    m_list.Add(rec.release());
    return true;
}

bool ElementTypeImport::openBaseParamLookup(const QString &upid)
{
    fb::Query &q = m_st->baseParamLookup;
    q.paramByName("VAR_UPID").setString(upid);
    q.paramByName("VAR_CLASSDBID").setInteger(m_class.DBId);
    q.paramByName("VAR_CLASSID").setInteger(m_class.Id);
    q.open();
    if (!q.eof())
        return true;
    q.close();
    return false;
}

bool ElementTypeImport::createBaseParams(bool Test)
{
    fb::Transaction &tr = m_ctx.db->MainIBTransaction;
    RowLog held;
    held.importedBefore = m_totals.FTotalItemsImported;
    const std::int32_t foundBefore = m_totals.FTotalItemsFound;
    std::vector<TBaseParamData *> created;
    m_rowLog = &held;
    const writelock::OptionsScope writer(tr, Test ? tr.options() : writelock::writerOptions());
    try {
        tr.start();
        // Another import of this class may create the same base parameters
        // meanwhile: under the class lock each is looked up again.
        if (!Test)
            writelock::lockClass(m_st->lock, m_class.DBId, m_class.Id);
        // A UPID made in this transaction already is a second column of the
        // same header, which gets a base parameter of its own.
        QSet<QString> madeHere;
        for (TBaseParamData *rec : recordsOf(m_list)) {
            if (rec->BaseParamId != 0)
                continue;
            if (!Test && !rec->NoBP && !madeHere.contains(rec->UPID) && takeBaseParamMadeMeanwhile(*rec)) {
                created.push_back(rec); // its keys go if this transaction fails
                continue;
            }
            if (createBaseParam(*rec, Test)) {
                created.push_back(rec);
                madeHere.insert(rec->UPID);
            }
        }
        tr.commit();
        m_rowLog = nullptr;
        writeHeld(held);
    } catch (const std::exception &e) {
        tr.rollback();
        m_rowLog = nullptr;
        // None of the creations remain: no record keeps a key of a row that
        // is gone, and no entry or total claims one.
        for (TBaseParamData *rec : created) {
            rec->BaseParamDBId = 0;
            rec->BaseParamId = 0;
        }
        m_totals.FTotalItemsImported = held.importedBefore;
        m_totals.FTotalItemsFound = foundBefore;
        std::erase_if(held.entries, [](const RowLog::Entry &x) { return x.claimsStore; });
        writeHeld(held);
        showFailure(m_ctx.prompter, e);
        return false;
    }
    return true;
}

bool ElementTypeImport::takeBaseParamMadeMeanwhile(TBaseParamData &rec)
{
    if (!openBaseParamLookup(rec.UPID))
        return false;
    takeFoundBaseParam(rec, m_st->baseParamLookup);
    log(lekNone, kNoPosition, foundBaseParamText(rec), true);
    ++m_totals.FTotalItemsFound;
    return true;
}

bool ElementTypeImport::createBaseParam(TBaseParamData &rec, bool Test)
{
    if (rec.NoBP) {
        log(lekNone, kNoPosition,
            QStringLiteral("Not imported Base Param in DB: \"%1\"; Unit [%2:%3]; UPID \"%4\";")
                .arg(rec.Name, QString::number(rec.UnitDBId), QString::number(rec.UnitId), rec.UPID));
        return false;
    }
    if (Test) {
        log(lekNone, kNoPosition,
            QStringLiteral("Adding test new Base Param in DB: \"%1\" [%2:%3]; Unit [%4:%5]; UPID \"%6\" performed;")
                .arg(rec.Name, QStringLiteral("0"), QStringLiteral("0"), QString::number(rec.UnitDBId),
                     QString::number(rec.UnitId), rec.UPID),
            true);
        ++m_totals.FTotalItemsImported;
        return false;
    }
    insertBaseParam(rec);
    log(lekNone, kNoPosition,
        QStringLiteral("Add new Base Param in DB: \"%1\" [%2:%3]; Unit [%4:%5]; UPID \"%6\";")
            .arg(rec.Name, QString::number(rec.BaseParamDBId), QString::number(rec.BaseParamId),
                 QString::number(rec.UnitDBId), QString::number(rec.UnitId), rec.UPID),
        true);
    ++m_totals.FTotalItemsImported;
    return true;
}

void ElementTypeImport::insertBaseParam(TBaseParamData &rec)
{
    fb::Query &q = m_st->insertBaseParam;
    q.paramByName("I_CLASSDBID").setInteger(m_class.DBId);
    q.paramByName("I_CLASSID").setInteger(m_class.Id);
    setKeyPair(q, "I_UNITDBID", "I_UNITID", rec.UnitDBId, rec.UnitId);
    q.paramByName("I_S_NAME").setString(rec.Name);
    q.paramByName("I_S_DESCRIPTION").setString(rec.Description);
    q.paramByName("I_V_SELVALTYPE").setInteger(rec.SelValueType);
    q.paramByName("I_UPID").setString(rec.UPID);
    q.paramByName("I_V_FLAG").setInteger(kNewRowFlags);
    q.paramByName("I_C_TIMESTAMP").setTimestamp(QDateTime::currentDateTime());
    q.execute();
    rec.BaseParamDBId = key(q.fieldByName("O_DBID"));
    rec.BaseParamId = key(q.fieldByName("O_ID"));
    q.close();
}

void ElementTypeImport::writeHeld(const RowLog &held)
{
    for (const RowLog::Entry &e : held.entries) {
        const LogCellScope at(m_ctx.log, e.cell);
        log(e.kind, e.position, e.text);
    }
}

bool ElementTypeImport::loadLookups(bool withValues)
{
    fb::Transaction &tr = m_ctx.db->MainIBTransaction;
    fb::Database &db = m_ctx.db->MainIBDatabase;
    const StatTimer timer(m_ctx.stats, &ImportStats::lookupNs);
    try {
        // Only the names of the sheet are kept: the rows ask for no others.
        Page *page = m_ctx.page;
        QStringList sheetNames;
        for (int r = 1; r < page->rowCount(); ++r)
            sheetNames << TrimText(page->cellText(0, r));
        m_st->names.keepOnly(sheetNames);
        tr.start();
        m_st->names.load(db, tr, m_class.DBId, m_class.Id);
        if (withValues) {
            // The values of the element types that the sheet names, in one
            // read; the rows ask for them one by one.
            std::vector<CatalogueKey> existing;
            for (const QString &name : std::as_const(sheetNames))
                if (const ClassTypeNames::Type *t = m_st->names.find(name)) {
                    existing.push_back(t->key);
                    // Read before the values: a value added after this is
                    // seen by its new version.
                    m_st->versions.set(t->key.dbid, t->key.id, t->version);
                }
            m_st->values.read(db, tr, existing);
        }
        tr.commit();
    } catch (const std::exception &e) {
        tr.rollback();
        showFailure(m_ctx.prompter, e);
        return false;
    }
    return true;
}

// The cells of a data row that are read before its values.
struct ElementTypeImport::RowCells {
    QString typeName;
    QString marking;
    QString description;
    bool hasValues = false; // a value in a column of the list
};

// A case or maker that a data row names.
struct ElementTypeImport::NamedPart {
    QString name;
    CatalogueKey key;
    bool missing = false; // named, but not in the catalogue
};

struct ElementTypeImport::RowParts {
    NamedPart caseOf;
    NamedPart maker;
};

// What a run of data rows carries from row to row.
struct ElementTypeImport::RowRun {
    RowRun(CatalogueSession &db, int rowsPerCommit, ImportPrompter *prompter, int listed, bool forced, bool test,
           bool withoutParams)
        : groups(db.MainIBDatabase, db.MainIBTransaction, rowsPerCommit), failures(prompter), listed(listed),
          forced(forced), test(test), withoutParams(withoutParams)
    {
    }
    // Rows are committed in groups; a row's entries and the items it stored
    // count once its group is committed.
    CommitGroups groups;
    std::vector<RowLog> group;
    LastingFailures failures;
    const int listed; // records of the list: the value columns
    const bool forced;
    const bool test;
    const bool withoutParams;
    bool stop = false;
};

void ElementTypeImport::beginRow(RowRun &run)
{
    // A test run writes nothing, so its rows share one transaction: a commit
    // per row would only cost a disk flush each.
    if (run.test) {
        fb::Transaction &tr = m_ctx.db->MainIBTransaction;
        if (!tr.inTransaction())
            tr.start();
        return;
    }
    std::function<void()> lock;
    if (m_locking)
        lock = [this] {
            writelock::lockClass(m_st->lock, m_class.DBId, m_class.Id);
            // What other runs created in the class before this lock.
            m_st->names.refreshCommitted(m_ctx.db->MainIBDatabase, m_ctx.db->MainIBTransaction);
        };
    beginLockedRow(run.groups, m_ctx.stats, [this] { m_st->markGroup(); }, lock);
}

int ElementTypeImport::ImportElementTypes(bool Forced, bool Test, bool WithoutParams)
{
    m_stopped = false;
    if (!m_ctx.db || !m_ctx.db->connected() || !m_ctx.page)
        return 0;
    const Page &page = *m_ctx.page;
    const int R = page.rowCount();
    if (page.columnCount() <= FirstParamColumn) {
        // Rows are read only beside a parameter column; a run that reads
        // nothing says why, instead of a bare total of 0.
        log(lekWarning, kNoPosition,
            QStringLiteral("The page \"%1\" has no column after the five fixed ones (NAME, MARKING, DESCRIPTION, "
                           "CASE, MAKER), so no row was read")
                .arg(page.caption()));
        ++m_totals.FTotalWarnings;
        return 0;
    }
    if (R <= kFirstDataRow)
        return 0;

    ensureStatements();
    fb::Transaction &tr = m_ctx.db->MainIBTransaction;
    const int N = m_list.Count();
    ImportProgress &progress = *m_ctx.progress;
    if (!Forced && !loadLookups(N > 0))
        return 0;
    // Other imports may write this class at the same time: rows take the
    // class lock (waiting a bounded time) for the length of their group's
    // transaction. A forced run looks nothing up, so it has nothing to guard.
    m_locking = !Test && !Forced;
    const writelock::OptionsScope writer(tr, Test ? tr.options() : writelock::writerOptions());
    progress.start(R - 1);
    RowRun run(*m_ctx.db, m_rowsPerCommit, m_ctx.prompter, N, Forced, Test, WithoutParams);
    for (int r = kFirstDataRow; r < R; ++r) {
        if (r > kFirstDataRow && progress.stopRequested()) {
            stopOnRequest(run, r - 1);
            break;
        }
        const LogCellScope atRow(m_ctx.log, r);
        const RowCells cells = readRowCells(run, r);
        if (!cells.typeName.isEmpty()) {
            importRow(run, r, cells);
            if (run.stop)
                break;
            endRow(run);
            if (run.stop)
                break;
        }
        progress.advance(r);
    }
    endRun(run);
    return 0;
}

ElementTypeImport::RowCells ElementTypeImport::readRowCells(const RowRun &run, int r) const
{
    const Page &page = *m_ctx.page;
    RowCells cells;
    cells.typeName = TrimText(page.cellText(kTypeNameColumn, r));
    if (cells.typeName.isEmpty())
        return cells;
    cells.marking = TrimText(page.cellText(kMarkingColumn, r));
    cells.description = TrimText(page.cellText(kDescriptionColumn, r));
    for (int c = FirstParamColumn; c < FirstParamColumn + run.listed && !cells.hasValues; ++c)
        cells.hasValues = !page.cellText(c, r).isEmpty();
    return cells;
}

void ElementTypeImport::importRow(RowRun &run, int r, const RowCells &cells)
{
    if (m_ctx.stats)
        ++m_ctx.stats->rows;
    run.group.emplace_back();
    RowLog &held = run.group.back();
    held.importedBefore = m_totals.FTotalItemsImported;
    held.row = r;
    held.typeName = cells.typeName;
    m_rowLog = &held;
    if (run.withoutParams && !cells.hasValues) {
        log(lekNone, r, QStringLiteral("WARNING: Element Type \"%1\" has no parameters to import;").arg(cells.typeName));
        ++m_totals.FTotalWarnings;
    }
    try {
        beginRow(run);
        m_st->markRow();
        std::optional<ClassTypeNames::Type> existing;
        if (!run.forced) {
            const StatTimer timer(m_ctx.stats, &ImportStats::lookupNs);
            if (const ClassTypeNames::Type *t = m_st->names.find(cells.typeName))
                existing = *t;
        }
        if (existing) {
            held.typeName = existing->name;
            importExistingType(run, r, existing->key, existing->name, cells.hasValues);
        } else {
            createElementType(run, r, cells);
        }
    } catch (const std::exception &e) {
        rowFailed(run, held, e);
    }
    m_rowLog = nullptr;
}

void ElementTypeImport::importExistingType(RowRun &run, int r, const CatalogueKey &type, const QString &typeName,
                                           bool hasValues)
{
    log(lekWarning, r,
        QStringLiteral("WARNING: Element type \"%1\" already present in DB and will not be imported").arg(typeName));
    ++m_totals.FTotalWarnings;
    if (run.listed > 0 && (run.withoutParams || hasValues)) {
        // Its values as the catalogue holds them now: another import may
        // have added some since they were read.
        if (m_locking && !m_st->versions.stillCurrent(m_st->lock, type.dbid, type.id))
            m_st->values.forget(type);
        ImportParamValues(r, type.dbid, type.id, typeName, true, run.test);
    }
}

void ElementTypeImport::createElementType(RowRun &run, int r, const RowCells &cells)
{
    const RowParts parts = findRowParts(r);
    if (!(run.withoutParams || cells.hasValues)) {
        log(lekNone, r, QStringLiteral("ERROR: Element Type \"%1\" has no parameters to import;").arg(cells.typeName));
        ++m_totals.FTotalWarnings;
        return;
    }
    CatalogueKey type;
    if (run.test) {
        log(lekNone, kNoPosition,
            QStringLiteral("Adding test new Element Type in DB: \"%1\" performed;").arg(cells.typeName), true);
    } else {
        type = insertElementType(r, cells, parts);
        log(lekNone, kNoPosition,
            QStringLiteral("Add new Element Type in DB: \"%1\" [%2:%3];")
                .arg(cells.typeName, QString::number(type.dbid), QString::number(type.id)),
            true);
    }
    ++m_totals.FTotalItemsImported;
    if (run.listed > 0)
        ImportParamValues(r, type.dbid, type.id, cells.typeName, false, run.test);
}

ElementTypeImport::RowParts ElementTypeImport::findRowParts(int r)
{
    const Page &page = *m_ctx.page;
    // A case or a maker is found by a part of its name; one not found is a
    // warning.
    auto find = [&](NamedPart &part, int column, fb::Query &lookup, const char *param, auto &cache,
                    const QString &missText) {
        if (part.name.isEmpty())
            return;
        const LogCellScope at(m_ctx.log, r, column);
        const auto k = m_st->lookup(lookup, param, containsPattern(catalogueUpcase(part.name)), cache);
        if (k.found) {
            part.key = {k.dbid, k.id};
            return;
        }
        log(lekWarning, r, missText.arg(part.name));
        ++m_totals.FTotalWarnings;
        part.missing = true;
    };
    RowParts parts;
    parts.caseOf.name = TrimText(page.cellText(kCaseColumn, r)).section(QLatin1Char('|'), 0, 0);
    find(parts.caseOf, kCaseColumn, m_st->caseLookup, "VAR_S_TYPENAME", m_st->cases,
         QStringLiteral("WARNING: Case \"%1\" not found in DB;"));
    parts.maker.name = TrimText(page.cellText(kMakerColumn, r));
    find(parts.maker, kMakerColumn, m_st->makerLookup, "VAR_S_NAME", m_st->makers,
         QStringLiteral("WARNING: Maker \"%1\" not found in DB;"));
    return parts;
}

qsizetype ElementTypeImport::descriptionCapacity()
{
    if (!m_st->descriptionCapacity) {
        // The shorter of the procedure's input and the column: either refuses a longer text.
        fb::Query q(m_ctx.db->MainIBDatabase, m_ctx.db->MainIBTransaction);
        q.setSql(QStringLiteral(
            "SELECT MIN(F.RDB$CHARACTER_LENGTH) AS N FROM RDB$FIELDS F WHERE EXISTS (SELECT 1 FROM "
            "RDB$PROCEDURE_PARAMETERS P WHERE P.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME AND P.RDB$PROCEDURE_NAME = "
            "'INSERT_ELEMENT_TYPE' AND P.RDB$PARAMETER_NAME = 'I_S_DESCRIPTION' AND P.RDB$PARAMETER_TYPE = 0) OR "
            "EXISTS (SELECT 1 FROM RDB$RELATION_FIELDS C WHERE C.RDB$FIELD_SOURCE = F.RDB$FIELD_NAME AND "
            "C.RDB$RELATION_NAME = 'T_ELEMENT_TYPE' AND C.RDB$FIELD_NAME = 'S_DESCRIPTION')"));
        q.open();
        const fb::Field n = q.fieldByName("N");
        m_st->descriptionCapacity = n.isNull() ? qsizetype(-1) : qsizetype(n.asInteger());
        q.close();
    }
    return *m_st->descriptionCapacity;
}

CatalogueKey ElementTypeImport::insertElementType(int r, const RowCells &cells, const RowParts &parts)
{
    // A case or maker the catalogue lacks is kept in the description, as
    // far as the description has room for it: the row is worth more than
    // the note.
    QString notes;
    if (parts.caseOf.missing)
        notes += QStringLiteral("\r\nCase: ") + parts.caseOf.name;
    if (parts.maker.missing)
        notes += QStringLiteral("\r\nMaker: ") + parts.maker.name;
    QString description = cells.description;
    if (!notes.isEmpty()) {
        const qsizetype capacity = descriptionCapacity();
        const qsizetype room = capacity < 0 ? notes.size() : capacity - CharCount(description);
        QString kept = room > 0 ? CutText(notes, room) : QString();
        if (kept.endsWith(QLatin1Char('\r')))
            kept.chop(1);
        if (kept.size() < notes.size()) {
            log(lekWarning, r,
                QStringLiteral("WARNING: Element Type \"%1\": the description holds %2 characters, so the note of "
                               "the case and maker not found was cut to \"%3\"")
                    .arg(cells.typeName, QString::number(capacity), OneLine(kept).trimmed()));
            ++m_totals.FTotalWarnings;
        }
        description += kept;
    }
    fb::Query &q = m_st->insertElementType;
    q.paramByName("I_CLASSDBID").setInteger(m_class.DBId);
    q.paramByName("I_CLASSID").setInteger(m_class.Id);
    setKeyPair(q, "I_CASEDBID", "I_CASEID", parts.caseOf.key.dbid, parts.caseOf.key.id);
    setKeyPair(q, "I_MAKERDBID", "I_MAKERID", parts.maker.key.dbid, parts.maker.key.id);
    q.paramByName("I_S_TYPENAME").setString(cells.typeName);
    setTextOrNull(q, "I_S_MARKING", cells.marking);
    setTextOrNull(q, "I_S_DESCRIPTION", description);
    q.paramByName("I_B_IMAGE").setNull();
    q.paramByName("I_S_DATASHEET").setNull();
    q.paramByName("I_V_FLAG").setInteger(kNewRowFlags);
    q.paramByName("I_C_TIMESTAMP").setTimestamp(QDateTime::currentDateTime());
    {
        const StatTimer timer(m_ctx.stats, &ImportStats::writeNs);
        q.execute();
    }
    const CatalogueKey type{key(q.fieldByName("O_DBID")), key(q.fieldByName("O_ID"))};
    q.close();
    m_st->names.added(type, cells.typeName);
    m_st->values.created(type);
    if (m_locking) {
        // Its row carries this transaction's version now.
        if (const auto v = writelock::elementTypeVersion(m_st->lock, type.dbid, type.id))
            m_st->versions.set(type.dbid, type.id, *v);
        m_st->lockedTypes.insert(type);
    }
    return type;
}

void ElementTypeImport::rowFailed(RowRun &run, RowLog &held, const std::exception &e)
{
    m_rowLog = nullptr;
    // `held` goes with its group when the group is lost.
    const int r = held.row;
    const QString what = QStringLiteral("Element Type \"%1\"").arg(held.typeName);
    const QString why = QStringLiteral("the row was rolled back");
    // Locks the row took are undone with it.
    m_st->lockedTypes.clear();
    bool alone = true;
    if (run.test)
        m_ctx.db->MainIBTransaction.rollback();
    else
        alone = run.groups.rollbackRow();
    if (alone) {
        m_st->undoRow();
        m_totals.FTotalItemsImported = held.importedBefore;
        takeBack(held, why, e);
    } else {
        m_st->undoGroup();
        takeBack(held, why, e);
        groupLost(run, e);
    }
    // A failure that every further row would meet ends the run; the group in
    // progress is committed after the loop.
    if (run.failures.stopAfter(e, what)) {
        const QString stopped = run.failures.stoppedText(what, e);
        if (alone) {
            held.entries.back().text = stopped;
        } else {
            const LogCellScope at(m_ctx.log, r);
            log(lekError, r, stopped);
        }
        run.stop = true;
    }
}

void ElementTypeImport::takeBack(RowLog &row, const QString &why, const std::exception &e)
{
    row.entries.erase(std::remove_if(row.entries.begin(), row.entries.end(),
                                     [](const RowLog::Entry &x) { return x.claimsStore; }),
                      row.entries.end());
    const LogCellScope at(m_ctx.log, row.row);
    row.entries.push_back({lekError, row.row,
                           QStringLiteral("ERROR: Element Type \"%1\" not imported, %2: %3")
                               .arg(row.typeName, why, OneLine(errorMessage(e))),
                           false, m_ctx.log ? m_ctx.log->logCell() : LogCell()});
    row.failed = true;
    ++m_totals.FTotalErrors;
}

void ElementTypeImport::writeGroup(RowRun &run)
{
    for (const RowLog &row : run.group)
        writeHeld(row);
    run.group.clear();
}

void ElementTypeImport::groupLost(RowRun &run, const std::exception &e)
{
    if (!run.group.empty())
        m_totals.FTotalItemsImported = run.group.front().importedBefore;
    for (RowLog &row : run.group)
        if (!row.failed)
            takeBack(row,
                     m_rowsPerCommit == 1 ? QStringLiteral("the row was rolled back")
                                          : QStringLiteral("its group of rows was rolled back"),
                     e);
    writeGroup(run);
}

void ElementTypeImport::commitGroup(RowRun &run)
{
    // A refused commit: nothing of the group remains.
    auto lostGroup = [&](const std::exception &e) {
        m_st->undoGroup();
        LostGroup lost;
        lost.lastRow = run.group.empty() ? 0 : run.group.back().row;
        lost.what = m_rowsPerCommit == 1 && !run.group.empty()
                        ? QStringLiteral("Element Type \"%1\"").arg(run.group.back().typeName)
                        : groupOfRowsText(lost.lastRow);
        groupLost(run, e);
        return lost;
    };
    if (!run.groups.groupOpen()) {
        writeGroup(run);
    } else if (commitOpenGroup(run.groups, m_ctx.stats, run.failures, m_ctx.log, lostGroup, run.stop)) {
        m_st->commitGroup();
        writeGroup(run);
    }
}

void ElementTypeImport::stopOnRequest(RowRun &run, int lastRow)
{
    // The group in progress is kept.
    if (!run.test)
        commitGroup(run);
    m_stopped = true;
    const LogCellScope at(m_ctx.log, lastRow);
    log(lekAttention, lastRow, stoppedAfterRowText(lastRow));
}

void ElementTypeImport::endRow(RowRun &run)
{
    if (run.test || !run.groups.groupOpen())
        writeGroup(run);
    else if (run.groups.endRow())
        commitGroup(run);
}

void ElementTypeImport::endRun(RowRun &run)
{
    if (run.test)
        writeGroup(run);
    else
        commitGroup(run);
    fb::Transaction &tr = m_ctx.db->MainIBTransaction;
    if (tr.inTransaction()) {
        try {
            tr.commit();
        } catch (const std::exception &e) {
            tr.rollback();
            showFailure(m_ctx.prompter, e);
        }
    }
}

void ElementTypeImport::ImportParamValues(int Row, std::uint32_t ElementTypeDBId, std::uint32_t ElementTypeId,
                                          const QString &ElementTypeName, bool Existing, bool Test)
{
    ensureStatements();
    Page *page = m_ctx.page;
    int c = FirstParamColumn - 1;
    for (const TBaseParamData *record : recordsOf(m_list)) {
        const TBaseParamData &rec = *record;
        ++c;
        const LogCellScope at(m_ctx.log, Row, c);
        if (!Existing) {
            if (rec.SkipParam) {
                log(lekNone, kNoPosition,
                    QStringLiteral("Skip Param \"%1\" for Element Type \"%2\";").arg(rec.Name, ElementTypeName));
                continue;
            }
        } else {
            const CatalogueKey type{ElementTypeDBId, ElementTypeId};
            const StatTimer timer(m_ctx.stats, &ImportStats::lookupNs);
            if (!m_st->values.isRead(type))
                m_st->values.read(m_ctx.db->MainIBDatabase, m_ctx.db->MainIBTransaction, {type});
            if (m_st->values.has(type, rec.UPID)) {
                log(lekWarning, Row,
                    QStringLiteral("WARNING: Param (UPID: \"%1\") for Element type \"%2\" already present in DB and "
                                   "will not be imported")
                        .arg(rec.UPID, ElementTypeName));
                ++m_totals.FTotalWarnings;
                continue;
            }
        }

        const TParamCellText cell = ReadParamCellForImport(page ? page->cellText(c, Row) : QString());
        auto failed = [&] {
            return QStringLiteral("ERROR: Failed to parse the Param \"%1\" for Element Type \"%2\";")
                .arg(rec.Name, ElementTypeName);
        };
        if (cell.Value.isEmpty()) {
            if (cell.FieldCount > 1) {
                log(lekError, Row, failed());
                ++m_totals.FTotalErrors;
            }
            continue;
        }

        TParamData d;
        const bool store = readValue(rec.ValType, cell.Value, d);
        d.TestCond = !cell.TestCond.isEmpty() ? cell.TestCond : rec.TestCond;

        bool unitResolved = true;
        if (!cell.Unit.isEmpty()) {
            if (!m_st->findUnit(cell.Unit, d.UnitDBId, d.UnitId)) {
                unitResolved = false;
                log(lekError, Row, QStringLiteral("ERROR: Unit \"%1\" not found in DB").arg(cell.Unit));
                ++m_totals.FTotalErrors;
            }
        }
        d.Flag = valueFlags(rec, d);

        if (!(store && unitResolved)) {
            log(lekError, Row, failed());
            ++m_totals.FTotalErrors;
            continue;
        }
        if (Test) {
            log(lekNone, kNoPosition,
                QStringLiteral("Adding test new Param \"%1\" in DB for Element Type \"%2\" performed;")
                    .arg(rec.Name, ElementTypeName),
                true);
            ++m_totals.FTotalItemsImported;
            continue;
        }
        if (m_locking && !m_st->lockedTypes.contains({ElementTypeDBId, ElementTypeId})) {
            // Other runs learn from the row's new version that its values
            // changed.
            if (const auto v = writelock::lockElementType(m_st->lock, ElementTypeDBId, ElementTypeId))
                m_st->versions.set(ElementTypeDBId, ElementTypeId, *v);
            m_st->lockedTypes.insert({ElementTypeDBId, ElementTypeId});
        }
        fb::Query &q = m_st->insertParam;
        m_st->bindValue({ElementTypeDBId, ElementTypeId}, rec, d);
        {
            const StatTimer timer(m_ctx.stats, &ImportStats::writeNs);
            q.execute();
        }
        q.close();
        m_st->values.added({ElementTypeDBId, ElementTypeId}, rec.UPID);
        log(lekNone, kNoPosition,
            QStringLiteral("Add new Param \"%1\" in DB for Element Type \"%2\";").arg(rec.Name, ElementTypeName), true);
        ++m_totals.FTotalItemsImported;
    }
}

void RunElementTypeImport(const ImportContext &ctx, TDataList &list, const TImportClass &cls,
                          const TImportOptions &options, TImportTotals &totals)
{
    LogSink *log = ctx.log;
    auto add = [log](int kind, const QString &text) {
        if (log)
            log->AddLog(kind, kNoPosition, text);
    };
    if (options.Forced)
        add(lekAttention, QStringLiteral("Enabled import forced mode!"));
    if (options.Test)
        add(lekAttention, QStringLiteral("Enabled import test mode!"));
    if (options.WithoutParams)
        add(lekAttention, QStringLiteral("Enabled import without params mode!"));
    totals = TImportTotals();

    ElementTypeImport run(ctx, list, cls, totals);
    run.setRowsPerCommit(options.RowsPerCommit);
    if (run.ImportBaseParams(options.Test)) {
        add(lekOk, QStringLiteral("Import Base Param(s) completed"));
        if (list.Empty() && !(ctx.prompter && ctx.prompter->confirm(importtext::NoBaseParamsQuestion))) {
            add(lekWarning, QStringLiteral("Import canceled"));
            return;
        }
        run.ImportElementTypes(options.Forced, options.Test, options.WithoutParams);
        add(lekReport, QStringLiteral("Total Items imported: ") + QString::number(totals.FTotalItemsImported));
        add(lekReport, QStringLiteral("Total Items found: ") + QString::number(totals.FTotalItemsFound));
        add(lekReport, QStringLiteral("Total ERRORS: ") + QString::number(totals.FTotalErrors));
        add(lekReport, QStringLiteral("Total Warnings: ") + QString::number(totals.FTotalWarnings));
    } else {
        add(lekError, QStringLiteral("ERROR: Import process canceled"));
    }
}
