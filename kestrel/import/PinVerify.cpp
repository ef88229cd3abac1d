/*
 * Checks, for each element type of one class, the number of its T_PIN rows against its package's
 * pin count, and writes one log entry per element type. VerifyPinCounts works inside one read-only
 * snapshot transaction, in three phases. It first lists the class's element type keys. It then
 * counts the pins of all of them with one grouped statement per DBID and ID range taken from
 * keyRanges. Finally it walks the key list, reads each type's name and package, and compares. Stop
 * is polled in every phase, and the progress texts change from one phase to the next. Run wraps
 * this with the start, total and end entries.
 */
#include "import/PinVerify.h"

#include "common/DataList.h"
#include "db/WriteLocks.h"
#include "import/ImportErrors.h"
#include "import/ImportLookups.h"

namespace {

// Only the keys are read here; names and packages are read per element type during the walk.
const QString ElementTypesSql = QStringLiteral(
    "SELECT DBID, ID FROM T_ELEMENT_TYPE WHERE CLASSDBID = :VAR_CLASSDBID AND CLASSID = :VAR_CLASSID;");
// The LEFT JOIN still returns a row for an element type without a matching T_CASE row, with
// CASETYPENAME null, which the walk logs as having no Case.
const QString ElementTypeSql = QStringLiteral(
    "SELECT FIRST 1 SKIP 0 TET.S_TYPENAME, TCS.S_TYPENAME AS CASETYPENAME, TCS.V_PINCOUNT AS CASEPINCOUNT FROM "
    "T_ELEMENT_TYPE TET LEFT JOIN T_CASE TCS ON TCS.DBID = TET.CASEDBID AND TCS.ID = TET.CASEID WHERE TET.DBID = "
    ":VAR_DBID AND TET.ID = :VAR_ID;");
// Every pin row counts, also two with one number or one without a number.
// One statement for the whole class instead of one per element type: on a
// catalogue without an index on T_PIN's element type, that one scans the
// table once per element type.
const QString PinCountsSql = QStringLiteral(
    "SELECT ELEMENTTYPEDBID, ELEMENTTYPEID, COUNT(*) AS PINS FROM T_PIN WHERE ELEMENTTYPEDBID = :VAR_DBID AND "
    "ELEMENTTYPEID BETWEEN :VAR_LOW AND :VAR_HIGH GROUP BY ELEMENTTYPEDBID, ELEMENTTYPEID;");

// Keys are held as 64-bit values and narrowed to 32 bits when they go into the key vector and the
// count lookups.
struct TETKey : TDataListRecord {
    std::int64_t DBId = 0;
    std::int64_t Id = 0;
};

// Element types whose pins one statement counts: small enough that the
// window repaints and takes Stop between two statements.
constexpr std::size_t kTypesPerCount = 512;
// Rows fetched between two looks at the Stop button.
constexpr int kRowsPerPoll = 256;

} // namespace

int TPinVerify::Run()
{
    m_ctx.log->AddLog(lekReport, -1, QStringLiteral("Verification..."));
    const int n = VerifyPinCounts();
    m_ctx.log->AddLog(lekReport, -1, QStringLiteral("Verificate items: %1").arg(n));
    m_ctx.log->AddLog(lekReport, -1, QStringLiteral("Verification complete"));
    return n;
}

int TPinVerify::VerifyPinCounts()
{
    // Without a session or a connection nothing is read and 0 is returned, so Run logs zero items.
    if (!m_ctx.db || !m_ctx.db->connected())
        return 0;
    CatalogueSession &db = *m_ctx.db;
    fb::Transaction &tr = db.MainIBTransaction;
    fb::Query &q = db.MainIBQuery;
    // The two per element type statements keep a query each, so that neither
    // is looked up again for every element type.
    fb::Query typeQuery(db.MainIBDatabase, tr);
    fb::Query pinQuery(db.MainIBDatabase, tr);
    typeQuery.setSql(ElementTypeSql);
    pinQuery.setSql(PinCountsSql);
    QHash<CatalogueKey, int> pinCounts;
    LogSink &log = *m_ctx.log;
    int count = 0;
    TDataList keys;
    OwnRecords(keys);
    // One snapshot for the whole run: an import writing meanwhile cannot
    // make it count the pins of a half-stored element type, or list an
    // element type it then does not find.
    fb::TransactionOptions snapshot;
    snapshot.isolation = fb::TransactionOptions::Snapshot;
    snapshot.readOnly = true;
    const writelock::OptionsScope reading(tr, snapshot);
    ImportProgress *progress = m_ctx.progress;
    ProgressWords words{QStringLiteral("Reading the element types of the class..."),
                        QStringLiteral("Checking element type %1 of %2"),
                        QStringLiteral("Stopping after this element type...")};
    if (progress)
        progress->describe(words);
    // Reading the class and counting its pins come before the first element
    // type and may take long: Stop is taken there as well.
    bool stopped = false;
    int polled = 0;
    // Asks the progress only on every kRowsPerPoll-th call (calls 256, 512, …). Once a stop is
    // seen it returns true without asking again, so every later loop ends. Without a progress it
    // never stops.
    auto stopNow = [&] {
        if (!stopped && progress && ++polled % kRowsPerPoll == 0)
            stopped = progress->stopRequested();
        return stopped;
    };
    try {
        tr.start();
        // q is the session's shared query, so it is closed before its SQL is replaced.
        q.close();
        q.setSql(ElementTypesSql);
        q.paramByName(QStringLiteral("VAR_CLASSDBID")).setInteger(m_classDBId);
        q.paramByName(QStringLiteral("VAR_CLASSID")).setInteger(m_classId);
        q.open();
        // A stop here leaves only the keys read so far. The count loop then breaks at once, and
        // the walk logs the stop before the first element type.
        while (!q.eof() && !stopNow()) {
            auto *k = new TETKey;
            k->DBId = q.fieldByName(QStringLiteral("DBID")).asInteger();
            k->Id = q.fieldByName(QStringLiteral("ID")).asInteger();
            keys.Add(k);
            q.next();
        }
        q.close();
        std::vector<CatalogueKey> types;
        if (!keys.Empty())
            for (keys.First(); !keys.Eof(); keys.Next()) {
                const auto *k = static_cast<const TETKey *>(keys.CurrentItemData());
                types.push_back({std::uint32_t(k->DBId), std::uint32_t(k->Id)});
            }
        // The busy text names the number of types only when there is something to count and no
        // stop came.
        if (progress && !stopped && !types.empty()) {
            words.busy = QStringLiteral("Counting the pins of %1 element types...").arg(types.size());
            progress->describe(words);
        }
        // Counts for element types of other classes that fall inside an ID range also land in
        // pinCounts, but they are never looked up.
        for (const auto &[dbid, range] : keyRanges(types, kTypesPerCount)) {
            // Stop is asked directly before each statement rather than through stopNow, since one
            // statement may run long.
            if (stopped || (progress && (stopped = progress->stopRequested())))
                break;
            pinQuery.paramByName(QStringLiteral("VAR_DBID")).setInteger(dbid);
            pinQuery.paramByName(QStringLiteral("VAR_LOW")).setInteger(range.first);
            pinQuery.paramByName(QStringLiteral("VAR_HIGH")).setInteger(range.second);
            // A stop in the middle of a batch leaves pinCounts partial. No comparison uses it,
            // because the walk logs the stop before its first element type.
            for (pinQuery.open(); !pinQuery.eof() && !stopNow(); pinQuery.next())
                pinCounts.insert({std::uint32_t(pinQuery.fieldByName(QStringLiteral("ELEMENTTYPEDBID")).asInteger()),
                                  std::uint32_t(pinQuery.fieldByName(QStringLiteral("ELEMENTTYPEID")).asInteger())},
                                 int(pinQuery.fieldByName(QStringLiteral("PINS")).asInteger()));
            pinQuery.close();
        }
        // The bar's range is the number of keys. When a stop already came, it is not set, so the
        // bar does not restart.
        if (progress && !stopped)
            progress->start(keys.Empty() ? 0 : keys.Count());
        if (!keys.Empty()) {
            keys.First();
            while (!keys.Eof()) {
                // Before the first element type the button is not asked unless a stop already
                // came. With 3 keys and no earlier stop, it is asked before the second and the
                // third.
                if ((stopped || count > 0) && progress && (stopped || progress->stopRequested())) {
                    log.AddLog(lekAttention, -1,
                               QStringLiteral("Verification stopped by the user after %1 element types").arg(count));
                    break;
                }
                const auto *k = static_cast<const TETKey *>(keys.CurrentItemData());
                fb::Query &tq = typeQuery;
                tq.paramByName(QStringLiteral("VAR_DBID")).setInteger(k->DBId);
                tq.paramByName(QStringLiteral("VAR_ID")).setInteger(k->Id);
                tq.open();
                const bool found = !tq.eof();
                QString name, caseName;
                bool caseNull = true;
                int casePins = 0;
                if (found) {
                    name = tq.fieldByName(QStringLiteral("S_TYPENAME")).asString();
                    caseNull = tq.fieldByName(QStringLiteral("CASETYPENAME")).isNull();
                    caseName = tq.fieldByName(QStringLiteral("CASETYPENAME")).asString();
                    // The package's pin count is a 16-bit number.
                    casePins = int(std::uint16_t(tq.fieldByName(QStringLiteral("CASEPINCOUNT")).asInteger()));
                }
                tq.close();
                // An element type the detail query does not return gets no entry, yet it still
                // counts as verified.
                if (found) {
                    const QString ids[2] = {QString::number(k->DBId), QString::number(k->Id)};
                    // Checks run in order: no package, a package of 0 pins, then the stored count.
                    // Only the last check uses pinCounts.
                    if (caseNull) {
                        log.AddLog(lekNone, -1,
                                   QStringLiteral("Element \"%1\" [DBID:%2; ID:%3] has no Case").arg(name, ids[0], ids[1]));
                    } else if (casePins == 0) {
                        log.AddLog(lekNone, -1,
                                   QStringLiteral("Case for Element \"%1 (%2)\" [DBID:%3; ID:%4] has no Pins")
                                       .arg(name, caseName, ids[0], ids[1]));
                    } else {
                        // A type with no T_PIN rows is missing from pinCounts, so 0 is taken. With
                        // a package of 8 pins, 0 gives the "not found" warning and 7 gives the
                        // error "Must be 8, actually there 7".
                        const int actual =
                            pinCounts.value({std::uint32_t(k->DBId), std::uint32_t(k->Id)}, 0);
                        if (actual == 0) {
                            log.AddLog(lekWarning, -1,
                                       QStringLiteral("Pins for Element \"%1 (%2)\" [DBID:%3; ID:%4] is not found")
                                           .arg(name, caseName, ids[0], ids[1]));
                        } else {
                            if (actual == casePins)
                                log.AddLog(lekNone, -1,
                                           QStringLiteral("Count of Pins for Element \"%1 (%2)\" [DBID:%3; ID:%4] correct")
                                               .arg(name, caseName, ids[0], ids[1]));
                            else
                                log.AddLog(lekError, -1,
                                           QStringLiteral("Count of Pins for Element \"%1 (%2)\" [DBID:%3; ID:%4] is not "
                                                          "correct! Must be %5, actually there %6!")
                                               .arg(name, caseName, ids[0], ids[1], QString::number(casePins),
                                                    QString::number(actual)));
                        }
                    }
                }
                // Every walked element type, found or not, raises the count that progress shows
                // and Run reports.
                ++count;
                if (m_ctx.progress)
                    m_ctx.progress->advance(count);
                keys.Next();
            }
        }
        // Reached after a stop as well, which ends the read transaction normally.
        tr.commit();
    } catch (const std::exception &e) {
        typeQuery.close();
        pinQuery.close();
        q.close();
        tr.rollback();
        showFailure(m_ctx.prompter, e);
    }
    return count;
}
