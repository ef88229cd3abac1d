#pragma once
// Undo and redo over the workbook's cells. A step keeps only the cells it
// changed, each with its state before and after, so its memory follows the
// number of cells changed, not the size of the page.

#include "sheet/Workbook.h"

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

struct CellChange {
    int page = 0;
    int col = 0;
    int row = 0;
    std::optional<Cell> before; // nullopt: no cell was stored there
    std::optional<Cell> after;
};

struct CellStep {
    QString label;
    QString mergeKey;
    std::vector<CellChange> changes;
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
    // Forgets every step (a new workbook or a new pattern).
    void clear();
    // The next step is not merged into the last one, even with the same key.
    void closeMerge() { m_mergeOpen = false; }

signals:
    // What can be undone or redone may have changed.
    void changed();

private:
    friend class Workbook;
    bool recording() const { return m_open.has_value(); }
    void open(const QString &label, const QString &mergeKey);
    void record(int page, int col, int row, std::optional<Cell> old);
    void close();
    void rollback();
    void apply(const CellStep &step, bool backwards);
    void trim();

    Workbook &m_book;
    std::deque<CellStep> m_steps;
    size_t m_index = 0;
    std::optional<CellStep> m_open;
    bool m_mergeOpen = false;
    qsizetype m_total = 0;
    int m_maxSteps = MaxSteps;
    qsizetype m_maxChanges = MaxChanges;
};
