/*
 * Imports a case sheet into T_CASE, one row per transaction. ImportCases checks the database, the
 * page and its width, then reads each data row with ReadCaseRow and passes clean rows to
 * storeCaseRow. storeCaseRow looks the DBID and ID pair up with the session's shared main query
 * and transaction, then inserts, updates or leaves the case, and logs only after the commit.
 */
#include "import/CaseImport.h"

#include "common/ParamData.h"
#include "db/ParamText.h"
#include "import/ImportErrors.h"
#include "workbook/Workbook.h"

namespace {

// At most one row comes back. Whether the key pair exists is read from the query being at its end,
// and the other columns feed the change check.
const QString SelectCaseSql = QStringLiteral(
    "SELECT FIRST 1 SKIP 0 DBID, ID, S_TYPENAME, S_DESCRIPTION, V_PINCOUNT, V_MOUNTTYPE, V_CV_PTTTYPE, V_CV_PTTPRM "
    "FROM T_CASE WHERE DBID = :VAR_DBID AND ID = :VAR_ID;");
// An inserted case gets only its creation stamp; U_TIMESTAMP stays NULL until a later run updates
// the case.
const QString InsertCaseSql = QStringLiteral(
    "INSERT INTO T_CASE (DBID, ID, S_TYPENAME, S_DESCRIPTION, V_PINCOUNT, V_MOUNTTYPE, V_CV_PTTTYPE, V_CV_PTTPRM, "
    "C_TIMESTAMP, U_TIMESTAMP) VALUES (:VAR_DBID, :VAR_ID, :VAR_S_TYPENAME, :VAR_S_DESCRIPTION, :VAR_V_PINCOUNT, "
    ":VAR_V_MOUNTTYPE, :VAR_V_CV_PTTTYPE, :VAR_V_CV_PTTPRM, :VAR_C_TIMESTAMP, NULL);");
const QString UpdateCaseSql = QStringLiteral(
    "UPDATE T_CASE SET S_TYPENAME = :VAR_S_TYPENAME, S_DESCRIPTION = :VAR_S_DESCRIPTION, V_PINCOUNT = "
    ":VAR_V_PINCOUNT, V_MOUNTTYPE = :VAR_V_MOUNTTYPE, V_CV_PTTTYPE = :VAR_V_CV_PTTTYPE, V_CV_PTTPRM = "
    ":VAR_V_CV_PTTPRM, U_TIMESTAMP = :VAR_U_TIMESTAMP WHERE DBID = :VAR_DBID AND ID = :VAR_ID;");

// A whole number within [low, high]; anything else gives 0.
std::int32_t numberIn(const QString &text, std::int32_t low, std::int32_t high)
{
    // With [1, 4], "3" gives 3 while "5" and "x" both give 0, so where a range starts at 1 the 0
    // marks a missing or bad value.
    std::int32_t v = 0;
    return TryStrToInt(text, v) && v >= low && v <= high ? v : 0;
}

QString caseEntry(const char *format, const TCaseRow &row)
{
    // The format's %1, %2 and %3 take the type name, DBID and ID in that order: name DIP8, DBID 1
    // and ID 42 give Case "DIP8" [DBID:1; ID:42].
    return QString::fromLatin1(format).arg(row.TypeName, QString::number(row.DBId), QString::number(row.Id));
}

} // namespace

TCaseRow ReadCaseRow(const Page &page, int row)
{
    // Only an unreadable key or an empty name marks the row unusable; the other cells fall back to
    // 0 instead.
    TCaseRow c;
    if (!TryStrToInt(page.cellText(0, row), c.DBId))
        c.ReadError = true;
    if (!TryStrToInt(page.cellText(1, row), c.Id))
        c.ReadError = true;
    c.TypeName = TrimText(page.cellText(2, row));
    if (c.TypeName.isEmpty())
        c.ReadError = true;
    c.Description = TrimText(page.cellText(3, row));
    c.PinCount = std::uint16_t(numberIn(page.cellText(4, row), 0, 65535));
    c.MountType = std::uint8_t(numberIn(page.cellText(5, row), 1, 4));
    c.PttType = std::uint8_t(numberIn(page.cellText(6, row), 1, 9));
    const std::int32_t param = numberIn(page.cellText(7, row), 1, INT32_MAX);
    // A PTT parameter is kept only beside a PTT type in range, so a parameter under a missing or
    // bad type reads as 0.
    c.PttParam = c.PttType != 0 ? std::uint32_t(param) : 0;
    return c;
}

int TCaseImport::Run()
{
    m_ctx.log->AddLog(lekReport, -1, QStringLiteral("Start case import..."));
    const int n = ImportCases();
    m_ctx.log->AddLog(lekReport, -1, QStringLiteral("Total Case imported: %1").arg(n));
    m_ctx.log->AddLog(lekReport, -1, QStringLiteral("Case import complete"));
    return n;
}

int TCaseImport::ImportCases()
{
    // There is one stamp per run, taken before the early returns, so every case written in the run
    // carries the same time.
    m_timestamp = QDateTime::currentDateTime();
    if (!m_ctx.db || !m_ctx.db->connected())
        return 0;
    if (!m_ctx.page)
        return 0;
    // A run that reads nothing says why, instead of a bare total of 0.
    if (m_ctx.page->columnCount() < 8) {
        m_ctx.log->AddLog(lekWarning, -1,
                          QStringLiteral("The page \"%1\" has fewer than the 8 columns of a case sheet (DBID, ID, "
                                         "name, description, pin count, mount type, PTT type, PTT parameter), so no "
                                         "case was read")
                              .arg(m_ctx.page->caption()));
        return 0;
    }
    if (m_ctx.page->rowCount() < 2)
        return 0;
    const int rowCount = m_ctx.page->rowCount();
    if (m_ctx.progress)
        m_ctx.progress->start(rowCount - 1);
    int count = 0;
    for (int r = 1; r < rowCount; ++r) {
        // A stop is honoured only from the second data row on, so a started run always tries its
        // first row. The entry names r - 1, the last row handled.
        if (r > 1 && m_ctx.progress && m_ctx.progress->stopRequested()) {
            const LogCellScope at(m_ctx.log, r - 1);
            m_ctx.log->AddLog(lekAttention, r - 1, stoppedAfterRowText(r - 1));
            break;
        }
        const LogCellScope at(m_ctx.log, r);
        const TCaseRow row = ReadCaseRow(*m_ctx.page, r);
        // A row that reads badly is logged and passed over without touching the database, and
        // progress still moves on.
        if (row.ReadError) {
            m_ctx.log->AddLog(lekError, r, QStringLiteral("Case read error!"));
        } else {
            bool counted = false, stop = false;
            storeCaseRow(row, r, counted, stop);
            if (counted)
                ++count;
            if (stop)
                break;
        }
        if (m_ctx.progress)
            m_ctx.progress->advance(r);
    }
    return count;
}

bool TCaseImport::storeCaseRow(const TCaseRow &row, int sheetRow, bool &counted, bool &stop)
{
    // The session's main query and transaction are shared, so the query is closed before each new
    // statement is set and after each one runs.
    CatalogueSession &db = *m_ctx.db;
    fb::Transaction &tr = db.MainIBTransaction;
    fb::Query &q = db.MainIBQuery;
    // Binds the same columns for INSERT and UPDATE, which differ only in the timestamp parameter.
    // A mount or PTT type of 0 goes in as NULL, and the PTT parameter goes NULL with its type.
    auto setValues = [&](const QString &timestampParam) {
        q.paramByName(QStringLiteral("VAR_DBID")).setInteger(row.DBId);
        q.paramByName(QStringLiteral("VAR_ID")).setInteger(row.Id);
        q.paramByName(QStringLiteral("VAR_S_TYPENAME")).setString(row.TypeName);
        setTextOrNull(q, QStringLiteral("VAR_S_DESCRIPTION"), row.Description);
        q.paramByName(QStringLiteral("VAR_V_PINCOUNT")).setInteger(row.PinCount);
        if (row.MountType == 0)
            q.paramByName(QStringLiteral("VAR_V_MOUNTTYPE")).setNull();
        else
            q.paramByName(QStringLiteral("VAR_V_MOUNTTYPE")).setInteger(row.MountType);
        if (row.PttType == 0) {
            q.paramByName(QStringLiteral("VAR_V_CV_PTTTYPE")).setNull();
            q.paramByName(QStringLiteral("VAR_V_CV_PTTPRM")).setNull();
        } else {
            q.paramByName(QStringLiteral("VAR_V_CV_PTTTYPE")).setInteger(row.PttType);
            q.paramByName(QStringLiteral("VAR_V_CV_PTTPRM")).setInteger(row.PttParam);
        }
        q.paramByName(timestampParam).setTimestamp(m_timestamp);
    };
    // As with pins, the entry follows the commit.
    int kind = lekNone;
    QString entry;
    bool changes = false;
    try {
        tr.start();
        q.close();
        q.setSql(SelectCaseSql);
        q.paramByName(QStringLiteral("VAR_DBID")).setInteger(row.DBId);
        q.paramByName(QStringLiteral("VAR_ID")).setInteger(row.Id);
        q.open();
        const bool found = !q.eof();
        if (found) {
            // A found case counts as changed when any stored column differs from the row; sameText
            // decides for the two texts.
            changes = !sameText(q.fieldByName(QStringLiteral("S_TYPENAME")).asString(), row.TypeName) ||
                      !sameText(q.fieldByName(QStringLiteral("S_DESCRIPTION")).asString(), row.Description) ||
                      q.fieldByName(QStringLiteral("V_PINCOUNT")).asInteger() != row.PinCount ||
                      q.fieldByName(QStringLiteral("V_MOUNTTYPE")).asInteger() != row.MountType ||
                      q.fieldByName(QStringLiteral("V_CV_PTTTYPE")).asInteger() != row.PttType ||
                      q.fieldByName(QStringLiteral("V_CV_PTTPRM")).asInteger() != std::int64_t(row.PttParam);
            if (!changes)
                entry = caseEntry("Case \"%1\" [DBID:%2; ID:%3] does not require update", row);
        }
        q.close();
        if (!found) {
            q.setSql(InsertCaseSql);
            setValues(QStringLiteral("VAR_C_TIMESTAMP"));
            q.execute();
            q.close();
            kind = lekWarning;
            entry = caseEntry("Case \"%1\" [DBID:%2; ID:%3] add in DB", row);
            changes = true;
        } else if (changes) {
            q.setSql(UpdateCaseSql);
            setValues(QStringLiteral("VAR_U_TIMESTAMP"));
            q.execute();
            q.close();
            kind = lekWarning;
            entry = caseEntry("Case \"%1\" [DBID:%2; ID:%3] updating", row);
        }
        // The commit comes before any log entry, so no entry tells of a write that was then rolled
        // back.
        tr.commit();
    } catch (const std::exception &e) {
        // On any failure the row is rolled back and not counted. An error entry is written against
        // the sheet row only when m_failures ends the run.
        q.close();
        tr.rollback();
        const QString what = QStringLiteral("Case \"%1\"").arg(row.TypeName);
        if (m_failures.stopAfter(e, what)) {
            m_ctx.log->AddLog(lekError, sheetRow, m_failures.stoppedText(what, e));
            stop = true;
        }
        return false;
    }
    m_ctx.log->AddLog(kind, -1, entry);
    counted = changes;
    return true;
}
