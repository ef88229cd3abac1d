#pragma once
// The element type import: the header row of the active page becomes the
// list of base parameters (found or created), every data row an element
// type (found or created) with its parameter values. The window and the
// batch program both run it through RunElementTypeImport.

#include "common/DataList.h"
#include "common/StrUtils.h"
#include "import/ImportInterfaces.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <memory>

struct CatalogueKey;
struct THeaderAnnotation;

// One annotated header column of the current run; the k-th record of the
// list stands for column 5 + k of the data rows.
struct TBaseParamData : TDataListRecord {
    static constexpr int UPIDCapacity = 16;
    static constexpr int NameCapacity = 128;
    static constexpr int DescriptionCapacity = 255;
    static constexpr int TestCondCapacity = 255;

    std::uint32_t BaseParamDBId = 0;
    std::uint32_t BaseParamId = 0; // 0: not in the catalogue (yet)
    std::uint32_t UnitDBId = 0;
    std::uint32_t UnitId = 0; // 0: no unit
    QString UPID;
    QString Name;
    QString Description;
    std::uint8_t SelValueType = 0;
    std::uint8_t ValType = 0; // 0 none, 1 F, 2 S, 3 B
    QString TestCond;
    bool NoBP = false;
    bool NoLToBP = false;
    bool UsageAsNominal = false;
    bool SkipParam = false;

    // The texts cut to their capacities, as they are kept.
    void setUPID(const QString &s) { UPID = CutText(s, UPIDCapacity); }
    void setName(const QString &s) { Name = CutText(s, NameCapacity); }
    void setDescription(const QString &s) { Description = CutText(s, DescriptionCapacity); }
    void setTestCond(const QString &s) { TestCond = CutText(s, TestCondCapacity); }
};

// The class an import writes into.
struct TImportClass {
    std::uint32_t DBId = 0;
    std::uint32_t Id = 0;
    QString Name;
};

// Counters of one run, reset at its start.
struct TImportTotals {
    std::int32_t FTotalItemsImported = 0;
    std::int32_t FTotalItemsFound = 0;
    std::int32_t FTotalErrors = 0;
    std::int32_t FTotalWarnings = 0;
};

struct TImportOptions {
    bool Forced = false;
    bool Test = false;
    bool WithoutParams = false;
    // Data rows per transaction; each row has a savepoint of its own.
    int RowsPerCommit = 1;
};

// The texts of a run that callers and tests refer to.
namespace importtext {
inline const QString NoBaseParamsQuestion = QStringLiteral("Base Params has no element types. Continue importing?");
}

class ElementTypeImport {
public:
    // `list` receives the TBaseParamData records; its owner releases them.
    ElementTypeImport(const ImportContext &ctx, TDataList &list, const TImportClass &cls, TImportTotals &totals);
    ~ElementTypeImport();
    ElementTypeImport(const ElementTypeImport &) = delete;
    ElementTypeImport &operator=(const ElementTypeImport &) = delete;

    // Resolves the header row into the list and, outside test mode, creates
    // the new base parameters. False when a column failed or the creation
    // failed; nothing should be imported then.
    bool ImportBaseParams(bool Test);
    // Imports every data row, committed in groups of setRowsPerCommit rows
    // (a test run writes nothing). Returns 0 whatever happened; the log
    // tells.
    int ImportElementTypes(bool Forced, bool Test, bool WithoutParams);
    // The values of one row for one element type; runs inside the row's
    // transaction.
    void ImportParamValues(int Row, std::uint32_t ElementTypeDBId, std::uint32_t ElementTypeId,
                           const QString &ElementTypeName, bool Existing, bool Test);

    // Data rows committed together by ImportElementTypes (1 unless set).
    void setRowsPerCommit(int n) { m_rowsPerCommit = n < 1 ? 1 : n; }

    // True when the last ImportElementTypes ended early at the user's wish.
    bool stopped() const { return m_stopped; }

private:
    struct Statements;
    struct RowLog;
    void log(int kind, int position, const QString &text, bool claimsStore = false);
    void ensureStatements();
    // The header row into the list, one transaction per annotated column;
    // false when a column failed.
    bool readBaseParamColumns();
    // Column `c` with annotation `h` into the list, its UPID kept as `kept`:
    // the class's base parameter, or a new one to create. False when its unit
    // is not in the catalogue.
    bool readBaseParamColumn(int c, const THeaderAnnotation &h, const QString &kept);
    // Runs the base parameter lookup for `upid` in the class; true when it
    // found one, whose row it stays on.
    bool openBaseParamLookup(const QString &upid);
    // Creates the base parameters the catalogue lacks, in one transaction;
    // false after an error box.
    bool createBaseParams(bool Test);
    // The base parameter of `rec` when another import created it since the
    // header was read.
    bool takeBaseParamMadeMeanwhile(TBaseParamData &rec);
    // Creates the base parameter of `rec`, or says why not; true when stored.
    bool createBaseParam(TBaseParamData &rec, bool Test);
    void insertBaseParam(TBaseParamData &rec);
    // Writes the entries `held` kept back, each at its cell.
    void writeHeld(const RowLog &held);
    // Reads what the rows look up (element types of the class, values of
    // those the sheet names); false after an error box.
    bool loadLookups(bool withValues);
    // The data rows: one run carries its groups and stop from row to row.
    struct RowCells;
    struct NamedPart;
    struct RowParts;
    struct RowRun;
    RowCells readRowCells(const RowRun &run, int r) const;
    // Starts the row's transaction: for a run that shares the class with
    // other writers, with the class lock and what they committed meanwhile.
    // A lock conflict is tried again a few times before it is thrown.
    void beginRow(RowRun &run);
    void importRow(RowRun &run, int r, const RowCells &cells);
    // A row naming an element type the class holds: only its new values.
    void importExistingType(RowRun &run, int r, const CatalogueKey &type, const QString &typeName, bool hasValues);
    void createElementType(RowRun &run, int r, const RowCells &cells);
    // The row's case and maker; one named but not found is a warning.
    RowParts findRowParts(int r);
    CatalogueKey insertElementType(int r, const RowCells &cells, const RowParts &parts);
    qsizetype descriptionCapacity();
    // Takes a failed row (or its whole group) back and asks about a failure
    // every further row would meet.
    void rowFailed(RowRun &run, RowLog &held, const std::exception &e);
    // Nothing of a row that was rolled back remains: its entries that claim
    // a stored item go, and the log says that it was not imported.
    void takeBack(RowLog &row, const QString &why, const std::exception &e);
    // The whole group is gone: none of its rows was stored.
    void groupLost(RowRun &run, const std::exception &e);
    void writeGroup(RowRun &run);
    void commitGroup(RowRun &run);
    void stopOnRequest(RowRun &run, int lastRow);
    void endRow(RowRun &run);
    // The last group, and the test run's one transaction.
    void endRun(RowRun &run);

    ImportContext m_ctx;
    TDataList &m_list;
    TImportClass m_class;
    TImportTotals &m_totals;
    std::unique_ptr<Statements> m_st;
    RowLog *m_rowLog = nullptr; // set while a data row is in its transaction
    bool m_stopped = false;
    int m_rowsPerCommit = 1;
    bool m_locking = false; // the run holds the class lock while it writes rows
};

// One whole run after the caller has cleared its log: the option entries,
// totals reset, base parameters, the question when there are none, element
// types and the four totals. The caller clears the class selection after.
void RunElementTypeImport(const ImportContext &ctx, TDataList &list, const TImportClass &cls,
                          const TImportOptions &options, TImportTotals &totals);
