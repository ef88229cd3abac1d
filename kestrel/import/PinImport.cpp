/*
 * Reads pins from a sheet page (column 0 number, 1 name, 2 description, 3 assignment) and stores
 * them under one chosen element type or under each element type of the work list. Both paths first
 * read the stored pins and the element types' versions (readPins), then walk the rows through
 * importRowsFor. For each row, storePinRow compares it with the StoredPins cache and inserts,
 * updates or leaves the pin. Rows are committed in groups through CommitGroups. Log entries of a
 * group are held until it is committed; when it is rolled back, its storing entries become errors
 * and the cache is undone to the group's mark. A lost connection ends the run.
 */
#include "import/PinImport.h"

#include "db/FailureCause.h"

#include "common/ParamData.h"
#include "common/StrUtils.h"
#include "db/ParamText.h"
#include "import/CommitGroups.h"
#include "import/ImportErrors.h"
#include "import/LastingFailures.h"
#include "workbook/Workbook.h"

#include <algorithm>
#include <memory>

namespace {

// The procedure returns the new pin's key in O_DBID and O_ID, read right after execute.
const QString InsertPinSql = QStringLiteral(
    "EXECUTE PROCEDURE INSERT_PIN (:I_ELEMENTTYPEDBID, :I_ELEMENTTYPEID, :I_V_NUM, :I_S_NAME, :I_S_DESCRIPTION, "
    ":I_V_ASSIGN, :I_V_FLAG, :I_C_TIMESTAMP);");
const QString UpdatePinSql = QStringLiteral(
    "UPDATE T_PIN SET S_NAME = :VAR_S_NAME, S_DESCRIPTION = :VAR_S_DESCRIPTION, V_ASSIGN = :VAR_V_ASSIGN, "
    "U_TIMESTAMP = :VAR_U_TIMESTAMP WHERE DBID = :VAR_DBID AND ID = :VAR_ID;");

// With name "A", 1 and 7, "Pin \"%1\" [DBID:%2; ID:%3] add in DB" gives "Pin "A" [DBID:1; ID:7]
// add in DB".
QString pinEntry(const char *format, const QString &name, std::int64_t dbid, std::int64_t id)
{
    // One pass, so that a "%1" in a pin name stays as it is.
    return QString::fromLatin1(format).arg(name, QString::number(dbid), QString::number(id));
}

} // namespace

// A row whose number cell trims to empty is blank, and its other cells are not read. The number
// must be an integer from 1 to 65535: "0" or "70000" sets ReadError and leaves Num at its default.
// An empty trimmed name also sets ReadError. An assignment outside 1 to 17, or one that is not a
// number, is no error; Assign just keeps its default.
TPinRow ReadPinRow(const Page &page, int row)
{
    TPinRow pin;
    const QString number = page.cellText(0, row);
    if (TrimText(number).isEmpty()) {
        pin.Blank = true;
        return pin;
    }
    std::int32_t num = 0;
    if (!TryStrToInt(number, num) || num < 1 || num > 65535)
        pin.ReadError = true;
    else
        pin.Num = std::uint16_t(num);
    pin.Name = TrimText(page.cellText(1, row));
    if (pin.Name.isEmpty())
        pin.ReadError = true;
    pin.Description = TrimText(page.cellText(2, row));
    std::int32_t assign = 0;
    if (TryStrToInt(page.cellText(3, row), assign) && assign >= 1 && assign <= 17)
        pin.Assign = std::uint8_t(assign);
    return pin;
}

TPinImport::TPinImport(const ImportContext &ctx, PinImportPrompter &prompter, TElementTypeWorkList &workList,
                       PinImportState &state)
    : m_ctx(ctx), m_prompter(prompter), m_workList(workList), m_state(state)
{
}

// The list mode is offered only when the work list holds element types. After a list run the work
// list is cleared, whatever the count.
int TPinImport::Run()
{
    LogSink &log = *m_ctx.log;
    log.AddLog(lekReport, -1, QStringLiteral("Start pin import..."));
    const bool multiple = m_workList.GetElementTypeCount() > 0 && m_prompter.chooseMultipleImport();
    int n = 0;
    if (multiple) {
        n = ImportPinsToElementList();
        m_workList.ClearETList();
    } else {
        n = ImportPinsToElement();
    }
    log.AddLog(lekReport, -1, QStringLiteral("Total pin imported: %1").arg(n));
    log.AddLog(lekReport, -1, QStringLiteral("Pin import complete"));
    return n;
}

// Row 0 holds captions, so a usable page needs at least two rows. Too few rows returns false
// without a log entry, unlike too few columns.
bool TPinImport::pageUsable() const
{
    if (!m_ctx.page)
        return false;
    // A run that reads nothing says why, instead of a bare total of 0.
    if (m_ctx.page->columnCount() < 4) {
        m_ctx.log->AddLog(lekWarning, -1,
                          QStringLiteral("The page \"%1\" has fewer than the 4 columns of a pin sheet (number, name, "
                                         "description, assignment), so no pin was read")
                              .arg(pageCaption()));
        return false;
    }
    return m_ctx.page->rowCount() >= 2;
}

QString TPinImport::pageCaption() const { return m_ctx.page ? m_ctx.page->caption() : QString(); }

int TPinImport::ImportPinsToElement()
{
    // One timestamp for the whole run: every insert and update of it carries the same C_TIMESTAMP
    // or U_TIMESTAMP.
    m_timestamp = QDateTime::currentDateTime();
    if (!m_ctx.db || !m_ctx.db->connected() || !m_state.classSelected)
        return 0;
    TElementTypeSelection chosen;
    // The last choice is offered as the start, and the new one is kept for the next run even when
    // it is empty.
    if (!m_prompter.selectElementType(m_state.classDBId, m_state.classId, m_state.tmpElementTypeDBId,
                                      m_state.tmpElementTypeId, chosen))
        return 0;
    m_state.tmpElementTypeDBId = chosen.DBId;
    m_state.tmpElementTypeId = chosen.Id;
    // OK with nothing chosen would store the pins under the pair 0, 0, which
    // names no element type.
    if (chosen.Id == 0) {
        m_ctx.log->AddLog(lekError, -1, QStringLiteral("No element type chosen: no pins imported"));
        return 0;
    }
    if (!m_prompter.confirm(QStringLiteral("Import pins from page [ %1 ] to Element [ %2 ]?")
                                .arg(pageCaption(), chosen.TypeName)))
        return 0;
    if (!pageUsable())
        return 0;
    if (!readPins({{chosen.DBId, chosen.Id}}))
        return 0;
    int done = 0;
    // Row 0 is the caption row, so the progress total is one less than the row count.
    const int total = m_ctx.page->rowCount() - 1;
    if (m_ctx.progress)
        m_ctx.progress->start(total);
    return importRowsFor(chosen.DBId, chosen.Id, done);
}

int TPinImport::ImportPinsToElementList()
{
    if (!m_ctx.db || !m_ctx.db->connected() || !m_state.classSelected || m_workList.GetElementTypeCount() == 0)
        return 0;
    if (!m_prompter.confirm(QStringLiteral("Import pins from page [ %1 ] to %2 Selected Elements?")
                                .arg(pageCaption(), QString::number(m_workList.GetElementTypeCount()))))
        return 0;
    m_timestamp = QDateTime::currentDateTime();
    if (!pageUsable())
        return 0;
    const QList<TETListItem> items = m_workList.items();
    std::vector<CatalogueKey> types;
    for (const TETListItem &item : items)
        types.push_back({item.ElementTypeDBId, item.ElementTypeId});
    if (!readPins(types))
        return 0;
    const int rows = m_ctx.page->rowCount() - 1;
    // Each element type walks every sheet row, so the total is rows times types. `done` keeps
    // counting across types; for example, 10 rows and 3 types give 30 steps.
    const int total = rows * int(items.size());
    if (m_ctx.progress)
        m_ctx.progress->start(total);
    int done = 0;
    int count = 0;
    for (const TETListItem &item : items) {
        // Between two element types the last row done is the sheet's last.
        if (m_stopped || (done > 0 && stop(rows)))
            break;
        m_ctx.log->AddLog(lekNone, 0, QStringLiteral("Import pins for \"") + item.TypeName + QLatin1Char('"'));
        count += importRowsFor(item.ElementTypeDBId, item.ElementTypeId, done);
    }
    return count;
}

// Runs in its own transaction, committed before any row is written. A type whose version cannot be
// read is recorded as -1. On failure a box is shown and no row is imported.
bool TPinImport::readPins(const std::vector<CatalogueKey> &types)
{
    fb::Transaction &tr = m_ctx.db->MainIBTransaction;
    try {
        tr.start();
        // The versions first: pins stored after this are seen by the
        // element type's new version.
        for (const CatalogueKey &k : types)
            m_versions.set(k.dbid, k.id, writelock::elementTypeVersion(m_ctx.db->MainIBQuery, k.dbid, k.id).value_or(-1));
        m_pins.read(m_ctx.db->MainIBDatabase, tr, types);
        tr.commit();
    } catch (const std::exception &e) {
        tr.rollback();
        showFailure(&m_prompter, e);
        return false;
    }
    return true;
}

bool TPinImport::stop(int lastRowDone)
{
    if (!m_ctx.progress || !m_ctx.progress->stopRequested())
        return false;
    logStopped(lastRowDone);
    return true;
}

// Setting m_stopped ends both the row loop and the loop over element types. The entry is placed at
// the cell of the last row done.
void TPinImport::logStopped(int lastRowDone)
{
    m_stopped = true;
    const LogCellScope at(m_ctx.log, lastRowDone);
    m_ctx.log->AddLog(lekAttention, lastRowDone, stoppedAfterRowText(lastRowDone));
}

// Hands beginLockedRow two actions. The first clears m_lockedType, so the next writing row locks
// the element type again. The second locks the class and, when the recorded version is no longer
// current, rereads this type's pins, so rows compare against what other runs committed.
void TPinImport::beginRow(CommitGroups &groups, std::uint32_t dbid, std::uint32_t id)
{
    beginLockedRow(
        groups, m_ctx.stats, [this] { m_lockedType = false; },
        [this, dbid, id] {
            CatalogueSession &db = *m_ctx.db;
            writelock::lockClass(db.MainIBQuery, m_state.classDBId, m_state.classId);
            if (!m_versions.stillCurrent(db.MainIBQuery, dbid, id))
                m_pins.reread(db.MainIBDatabase, db.MainIBTransaction, {{dbid, id}});
        });
}

int TPinImport::importRowsFor(std::uint32_t dbid, std::uint32_t id, int &done)
{
    int count = 0;
    CatalogueSession &db = *m_ctx.db;
    // Waits a bounded time for another import's locks.
    const writelock::OptionsScope writer(db.MainIBTransaction, writelock::writerOptions());
    CommitGroups groups(db.MainIBDatabase, db.MainIBTransaction, m_rowsPerCommit);
    // Entries of the rows of the open group: written, and their pins
    // counted, once the group is committed.
    std::vector<HeldPinEntry> held;
    // The cache's mark at the start of the open group. A row that opens a new group moves it.
    std::size_t groupMark = m_pins.mark();
    int lastRowTried = 0;
    // Writes the held entries at their own cells and counts each one marked `counts`.
    auto write = [&] {
        for (const HeldPinEntry &e : held) {
            const LogCellScope at(m_ctx.log, e.cell);
            m_ctx.log->AddLog(e.kind, e.position, e.text);
            if (e.counts)
                ++count;
        }
        held.clear();
    };
    // A refused commit: none of the group's pins is stored. A row on its own
    // is not logged at all, as when it fails before its commit.
    auto lostGroup = [&](const std::exception &e) {
        m_pins.undoTo(groupMark);
        if (m_rowsPerCommit == 1)
            held.erase(std::remove_if(held.begin(), held.end(), [](const HeldPinEntry &x) { return x.storesPin; }),
                       held.end());
        for (HeldPinEntry &entry : held)
            if (entry.storesPin) {
                entry.kind = lekError;
                entry.text = QStringLiteral("Pin \"%1\" not imported, its group of rows was rolled back: %2")
                                 .arg(entry.pinName, OneLine(exceptionText(e)));
                entry.counts = false;
            }
        write();
        return LostGroup{lastRowTried, groupOfRowsText(lastRowTried)};
    };
    // Without an open group there is nothing to commit, only entries to write. After a successful
    // commit the cache's undo records are dropped, since the pins are in the catalogue.
    auto commitGroup = [&] {
        if (!groups.groupOpen()) {
            write();
        } else if (commitOpenGroup(groups, m_ctx.stats, m_failures, m_ctx.log, lostGroup, m_stopped)) {
            m_pins.commit();
            write();
        }
    };
    const int rowCount = m_ctx.page->rowCount();
    // Rows start at 1, after the caption row.
    for (int r = 1; r < rowCount && !m_stopped; ++r) {
        lastRowTried = r;
        // Checked from row 2 on. The open group is committed first, so rows already done are kept,
        // and the stop is logged after the previous row.
        if (r > 1 && m_ctx.progress && m_ctx.progress->stopRequested()) {
            commitGroup();
            logStopped(r - 1);
            break;
        }
        const LogCellScope at(m_ctx.log, r);
        const TPinRow pin = ReadPinRow(*m_ctx.page, r);
        if (pin.Blank) {
            // nothing to say about an empty row
        } else if (pin.ReadError) {
            // A read error is held like any entry, but stores nothing and is not counted.
            held.push_back({lekError, r, QStringLiteral("Pin read error!"), false, false, QString(), m_ctx.log->logCell()});
        } else {
            // Only rows that hold a readable pin count as rows in the statistics.
            if (m_ctx.stats)
                ++m_ctx.stats->rows;
            if (!groups.groupOpen())
                groupMark = m_pins.mark();
            HeldPinEntry entry;
            if (storePinRow(pin, dbid, id, groups, entry)) {
                entry.cell = m_ctx.log->logCell();
                held.push_back(entry);
            } else if (!groups.groupOpen()) {
                // The row took its group with it.
                m_pins.undoTo(groupMark);
                for (HeldPinEntry &e : held)
                    if (e.storesPin) {
                        e.kind = lekError;
                        e.text = QStringLiteral("Pin \"%1\" not imported, its group of rows was rolled back")
                                     .arg(e.pinName);
                        e.counts = false;
                    }
            }
            // After the entries of the rows before it, which the group
            // in progress still stores.
            if (!m_rowError.isEmpty()) {
                held.push_back({lekError, -1, m_rowError, false, false, QString(), m_ctx.log->logCell()});
                m_rowError.clear();
            }
            // The group is committed once endRow says it ends with this row.
            if (groups.groupOpen() && groups.endRow())
                commitGroup();
        }
        // A lost connection returns at once: held entries are written, and no commit is tried.
        if (m_lost) {
            write();
            m_stopped = true;
            return count;
        }
        // Outside a group each row's entries are written right away.
        if (!groups.groupOpen())
            write();
        if (m_ctx.progress)
            m_ctx.progress->advance(++done);
    }
    // Commits the group that the last rows left open.
    commitGroup();
    return count;
}

// Returns true with `held` filled, and false when a database call throws. A found pin with the
// same name, description and assignment gives an uncounted entry of kind lekNone. An insert gives
// a counted lekNone entry, an update a counted lekWarning.
bool TPinImport::storePinRow(const TPinRow &pin, std::uint32_t dbid, std::uint32_t id, CommitGroups &groups,
                             HeldPinEntry &held)
{
    CatalogueSession &db = *m_ctx.db;
    fb::Query &q = db.MainIBQuery;
    int kind = lekNone;
    QString entry;
    bool changes = false;
    const CatalogueKey type{dbid, id};
    // The row's own mark, to undo its cache changes if the row alone is rolled back.
    const std::size_t mark = m_pins.mark();
    try {
        beginRow(groups, dbid, id);
        q.close();
        // The pins of the element type were read at the start of the run
        // and are kept current with its own changes.
        const StoredPins::Pin *stored = m_pins.find(type, pin.Num);
        const bool found = stored != nullptr;
        std::int64_t pinDBId = 0, pinId = 0;
        if (found) {
            pinDBId = stored->key.dbid;
            pinId = stored->key.id;
            changes = !sameText(stored->name, pin.Name) || !sameText(stored->description, pin.Description) ||
                      stored->assign != pin.Assign;
            if (!changes)
                entry = pinEntry("Pin \"%1\" [DBID:%2; ID:%3] does not require update", pin.Name, pinDBId, pinId);
        }
        const StatTimer timer(m_ctx.stats, &ImportStats::writeNs);
        // The element type is locked at most once per group, and only by a row that writes. The
        // version the lock returns is recorded, which stillCurrent in beginRow compares against.
        if ((!found || changes) && !m_lockedType) {
            // Other runs learn from the row's new version that its pins
            // changed.
            if (const auto v = writelock::lockElementType(q, dbid, id))
                m_versions.set(dbid, id, *v);
            m_lockedType = true;
        }
        if (!found) {
            q.setSql(InsertPinSql);
            q.paramByName(QStringLiteral("I_ELEMENTTYPEDBID")).setInteger(dbid);
            q.paramByName(QStringLiteral("I_ELEMENTTYPEID")).setInteger(id);
            q.paramByName(QStringLiteral("I_V_NUM")).setInteger(pin.Num);
            q.paramByName(QStringLiteral("I_S_NAME")).setString(pin.Name);
            setTextOrNull(q, QStringLiteral("I_S_DESCRIPTION"), pin.Description);
            q.paramByName(QStringLiteral("I_V_ASSIGN")).setInteger(pin.Assign);
            q.paramByName(QStringLiteral("I_V_FLAG")).setNull();
            q.paramByName(QStringLiteral("I_C_TIMESTAMP")).setTimestamp(m_timestamp);
            q.execute();
            const std::int64_t newDBId = q.fieldByName(QStringLiteral("O_DBID")).asInteger();
            const std::int64_t newId = q.fieldByName(QStringLiteral("O_ID")).asInteger();
            q.close();
            // The cache takes the new pin at once. A later row with the same number in this run
            // then updates it, or finds nothing to change, instead of inserting again.
            m_pins.stored(type, pin.Num,
                          {{std::uint32_t(newDBId), std::uint32_t(newId)}, pin.Name, pin.Description, pin.Assign});
            entry = pinEntry("Pin \"%1\" [DBID:%2; ID:%3] add in DB", pin.Name, newDBId, newId);
            changes = true;
        } else if (changes) {
            q.setSql(UpdatePinSql);
            q.paramByName(QStringLiteral("VAR_S_NAME")).setString(pin.Name);
            setTextOrNull(q, QStringLiteral("VAR_S_DESCRIPTION"), pin.Description);
            q.paramByName(QStringLiteral("VAR_V_ASSIGN")).setInteger(pin.Assign);
            q.paramByName(QStringLiteral("VAR_U_TIMESTAMP")).setTimestamp(m_timestamp);
            q.paramByName(QStringLiteral("VAR_DBID")).setInteger(pinDBId);
            q.paramByName(QStringLiteral("VAR_ID")).setInteger(pinId);
            q.execute();
            q.close();
            m_pins.stored(type, pin.Num,
                          {{std::uint32_t(pinDBId), std::uint32_t(pinId)}, pin.Name, pin.Description, pin.Assign});
            kind = lekWarning;
            entry = pinEntry("Pin \"%1\" [DBID:%2; ID:%3] updating", pin.Name, pinDBId, pinId);
        }
    } catch (const std::exception &e) {
        q.close();
        // A lock the row took is undone with it.
        m_lockedType = false;
        // The cache is undone to the row's mark only when rollbackRow reports true.
        if (groups.rollbackRow())
            m_pins.undoTo(mark);
        const auto *fe = dynamic_cast<const fb::FirebirdError *>(&e);
        // A lost connection is shown in a box and one log entry. m_lost then makes importRowsFor
        // return.
        if (fe && fe->connectionLost()) {
            // Every further row would fail the same way: the run ends here.
            m_lost = true;
            m_prompter.showError(connectionLostCaption(),
                                 QStringLiteral("The connection to the catalogue was lost: the import stopped at pin "
                                                "\"%1\". Pins stored before it are kept; it and the rows after it "
                                                "are not imported.\n\n%2")
                                     .arg(pin.Name, exceptionText(e)));
            m_ctx.log->AddLog(lekError, -1,
                              QStringLiteral("ERROR: Import stopped, the connection to the catalogue is lost: pin "
                                             "\"%1\" and the rows after it are not imported")
                                  .arg(pin.Name));
            return false;
        }
        // A failure every following row would meet is asked about once,
        // and a stop ends the run with one ERROR naming the cause.
        const QString what = QStringLiteral("Pin \"%1\"").arg(pin.Name);
        if (m_failures.stopAfter(e, what)) {
            m_rowError = m_failures.stoppedText(what, e);
            m_stopped = true;
        } else if (!lastingFailureCause(e).isEmpty()) {
            // Going on after the question: no box, but the log says it.
            m_rowError = QStringLiteral("ERROR: %1 not imported: %2")
                             .arg(what, QString(exceptionText(e)).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        }
        return false;
    }
    // Position -1 and an empty cell: importRowsFor fills the cell. `changes` sets both `counts`
    // and `storesPin`, so an unchanged pin is neither counted nor turned into an error on
    // rollback.
    held = HeldPinEntry{kind, -1, entry, changes, changes, pin.Name, LogCell()};
    return true;
}
