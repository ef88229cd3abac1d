#pragma once
// Pin import: copies the pins of a pin sheet (number, name, description,
// assignment in columns 0 to 3) into T_PIN for one chosen element type or for
// every element type of the work list. Each row is one transaction; every
// decision goes to the log.

#include "import/ElementTypeList.h"
#include "import/ImportInterfaces.h"
#include "db/WriteLocks.h"
#include "import/ImportLookups.h"
#include "import/LastingFailures.h"

#include <QDateTime>
#include <cstdint>

class CommitGroups;
class Page;

// One row of a pin sheet as read.
struct TPinRow {
    std::uint16_t Num = 0;
    QString Name;
    QString Description;
    std::uint8_t Assign = 0; // 0: none, 1..17: the pin type
    bool Blank = false;      // column 0 holds nothing: skipped without an entry
    bool ReadError = false;
};

// Reads row `row` of `page`; columns 1 to 3 only when column 0 is not blank.
TPinRow ReadPinRow(const Page &page, int row);

// The two choices a pin import asks for besides its confirmations.
class PinImportPrompter : public ImportPrompter {
public:
    // The pin import mode dialog, shown only when the work list is not
    // empty; true for the multiple import.
    virtual bool chooseMultipleImport() = 0;
    // The Select Element Type dialog; false unless it was left with OK.
    virtual bool selectElementType(std::uint32_t classDBId, std::uint32_t classId, std::uint32_t preselectDBId,
                                   std::uint32_t preselectId, TElementTypeSelection &result) = 0;
};

// The main window's state a pin import reads, and the pair it remembers.
struct PinImportState {
    bool classSelected = false;
    std::uint32_t classDBId = 0;
    std::uint32_t classId = 0;
    // The element type chosen last for a single import, preselected next time.
    std::uint32_t tmpElementTypeDBId = 0;
    std::uint32_t tmpElementTypeId = 0;
};

class TPinImport {
public:
    // ctx.prompter is not used; `prompter` asks and shows the error boxes.
    TPinImport(const ImportContext &ctx, PinImportPrompter &prompter, TElementTypeWorkList &workList,
               PinImportState &state);

    // The command after the log was emptied: the start entry, the mode
    // choice, the import (the work list is emptied after a multiple one),
    // the total and the end entry. Returns the total.
    int Run();

    // Single import for an element type chosen in the selection dialog.
    int ImportPinsToElement();
    // Multiple import over the work list, in list order.
    int ImportPinsToElementList();

    // Pin rows committed together (1 unless set); each row has a savepoint.
    void setRowsPerCommit(int n) { m_rowsPerCommit = n < 1 ? 1 : n; }

private:
    // Every sheet row for one element type; `done` counts rows over the run.
    int importRowsFor(std::uint32_t dbid, std::uint32_t id, int &done);
    // An entry of a row, held until its group of rows is committed.
    struct HeldPinEntry {
        int kind = 0;
        int position = -1;
        QString text;
        bool counts = false;    // the pin was inserted or updated
        bool storesPin = false; // the entry claims a change that a failed commit undoes
        QString pinName;
        LogCell cell;
    };
    // Stores one pin row inside the open group (started when none is open).
    // False when the row failed and was rolled back: its group too when that
    // is closed afterwards.
    bool storePinRow(const TPinRow &pin, std::uint32_t dbid, std::uint32_t id, CommitGroups &groups,
                     HeldPinEntry &held);
    // Starts the row's group when none is open: then takes the class lock,
    // so that pin imports of one element type take turns, and reads the
    // element type's pins again when another run changed them. A lock
    // conflict is tried again a few times before it is thrown.
    void beginRow(CommitGroups &groups, std::uint32_t dbid, std::uint32_t id);
    // Reads the pins of these element types; false after an error box.
    bool readPins(const std::vector<CatalogueKey> &types);
    bool pageUsable() const;
    QString pageCaption() const;
    // True (and the entry written) when the user asked to stop.
    bool stop(int lastRowDone);
    void logStopped(int lastRowDone);

    ImportContext m_ctx;
    PinImportPrompter &m_prompter;
    TElementTypeWorkList &m_workList;
    PinImportState &m_state;
    QDateTime m_timestamp;
    StoredPins m_pins;
    // Versions of the element type rows at which m_pins knows their pins.
    writelock::KnownVersions m_versions;
    bool m_lockedType = false; // this group locked the element type row
    int m_rowsPerCommit = 1;
    bool m_stopped = false;
    bool m_lost = false; // the connection went: nothing more can be stored
    LastingFailures m_failures{&m_prompter};
    QString m_rowError; // the ERROR entry of the row that failed last, for the log
};
