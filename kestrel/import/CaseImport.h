#pragma once
// Case import: copies packages from a case sheet into T_CASE with the key
// pair each row gives in columns 0 and 1 (0 and negative numbers included).
// Each row is one transaction; every decision goes to the log.

#include "import/ImportInterfaces.h"
#include "import/LastingFailures.h"

#include <QDateTime>
#include <cstdint>

class Page;

// One row of a case sheet as read.
struct TCaseRow {
    std::int32_t DBId = 0;
    std::int32_t Id = 0;
    QString TypeName;
    QString Description;
    std::uint16_t PinCount = 0;
    std::uint8_t MountType = 0;  // 0: none, 1..4
    std::uint8_t PttType = 0;    // 0: none, 1..9
    std::uint32_t PttParam = 0;  // 0 while PttType is 0
    bool ReadError = false;
};

// Reads all eight cells of row `row` of `page`.
TCaseRow ReadCaseRow(const Page &page, int row);

class TCaseImport {
public:
    explicit TCaseImport(const ImportContext &ctx) : m_ctx(ctx) {}

    // The command after the log was emptied: start entry, import, total and
    // end entries. Returns the total.
    int Run();
    // Number of cases inserted or updated.
    int ImportCases();

private:
    // False when the row failed; `stop` is set when the run is to end.
    bool storeCaseRow(const TCaseRow &row, int sheetRow, bool &counted, bool &stop);

    ImportContext m_ctx;
    LastingFailures m_failures{m_ctx.prompter};
    QDateTime m_timestamp;
};
