#pragma once
// Undo and redo over the workbook's cells. A step keeps only the cells it
// changed, each with its state before and after, so its memory follows the
// number of cells changed, not the size of the page.

#include "workbook/Workbook.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

// A cell as a step keeps it; its text lies in the step's own buffers.
struct CellState {
    double number = 0;
    qsizetype offset = 0; // into the step's Latin-1 or UTF-16 buffer
    quint32 length = 0;   // a page's text never reaches 2^32 characters
    quint32 style = 0;
    CellKind kind = CellKind::Empty;
    bool wide = false;
    bool stored = false; // false: no cell was stored there
};

struct CellChange {
    int page = 0;
    int col = 0;
    int row = 0;
    CellState before;
};

struct CellStep {
    QString label;
    QString mergeKey;
    std::vector<CellChange> changes;
    // The states after the step, one per change, kept when the step is
    // first undone: until then they are what the page holds, so a run does
    // not pay for a second pass over its cells.
    std::vector<CellState> after;
    // The texts of all states, copied from the page as it holds them, so
    // that keeping a cell costs no allocation of its own.
    std::vector<char> latin1;
    std::vector<char16_t> utf16;

    // Copies a cell seen in place (nullopt: no cell) into the step.
    CellState keep(const std::optional<CellView> &cell);
    // The kept cell, valid while the step lives and keeps nothing more.
    std::optional<CellView> view(const CellState &state) const;
};

class CellHistory : public QObject {
    Q_OBJECT
public:
    // The oldest steps are dropped beyond either limit; the newest step is
    // always kept.
    static constexpr int MaxSteps = 100;
    static constexpr qsizetype MaxChanges = 2000000;
    void setLimits(int maxSteps, qsizetype maxChanges)
    {
        m_maxSteps = maxSteps;
        m_maxChanges = maxChanges;
        trim();
    }

    explicit CellHistory(Workbook &book);

    bool canUndo() const { return m_index > 0; }
    bool canRedo() const { return m_index < m_steps.size(); }
    // Labels of the step that undo / redo would take back or repeat.
    QString undoText() const;
    QString redoText() const;
    int count() const { return int(m_steps.size()); }
    int index() const { return int(m_index); }
    // Cells held by all steps together.
    qsizetype changeCount() const { return m_total; }

    // Both do nothing while a scope of cell changes is open.
    void undo();
    void redo();
    // Forgets every step (a new workbook or a new pattern); what the
    // workbook holds now counts as saved.
    void clear();

    // Whether the cells are as they were when setClean was called last (or
    // the history was cleared). A state that can no longer be reached by
    // undo or redo (dropped steps, steps replaced by a new one) never is.
    bool isClean() const { return m_cleanIndex == qsizetype(m_index); }
    // What the workbook holds now is saved.
    void setClean();

    // The page and the cells that the last undo or redo changed, as
    // rectangles (column, row) that together cover exactly those cells;
    // page -1 before any undo or redo.
    int lastAppliedPage() const { return m_lastPage; }
    const QList<QRect> &lastAppliedRanges() const { return m_lastRanges; }
    // The next step is not merged into the last one, even with the same key.
    void closeMerge() { m_mergeOpen = false; }

signals:
    // What can be undone or redone may have changed.
    void changed();

private:
    friend class Workbook;
    bool recording() const { return m_open.has_value(); }
    void open(const QString &label, const QString &mergeKey);
    void record(int page, int col, int row, const std::optional<CellView> &old);
    void close();
    void rollback();
    void apply(const CellStep &step, bool backwards);
    void keepAfter(CellStep &step);
    void trim();
    void noteApplied(const CellStep &step);

    Workbook &m_book;
    std::deque<CellStep> m_steps;
    size_t m_index = 0;
    std::optional<CellStep> m_open;
    bool m_mergeOpen = false;
    qsizetype m_total = 0;
    // The index at which the cells are as saved; -1 when no index is.
    qsizetype m_cleanIndex = 0;
    int m_lastPage = -1;
    QList<QRect> m_lastRanges;
    int m_maxSteps = MaxSteps;
    qsizetype m_maxChanges = MaxChanges;
};
