/*
 * Keeps undo steps over the workbook's cells, and Workbook, a friend, drives the recording.
 * Workbook calls open, then record for each cell with its state before the change, then close, or
 * rollback to restore an open step's cells. close reads the after-states from the book, merges
 * repeated typing in one cell into the last step, or drops the redo tail and appends the step.
 * m_index counts the steps currently applied, and m_total counts the cell changes of all steps for
 * the limits.
 */
#include "sheet/CellHistory.h"

CellHistory::CellHistory(Workbook &book) : m_book(book) {}

// m_index - 1 is the step applied last, and m_index is the next one to redo.
QString CellHistory::undoText() const { return canUndo() ? m_steps[m_index - 1].label : QString(); }
QString CellHistory::redoText() const { return canRedo() ? m_steps[m_index].label : QString(); }

void CellHistory::open(const QString &label, const QString &mergeKey)
{
    m_open.emplace();
    m_open->label = label;
    m_open->mergeKey = mergeKey;
}

void CellHistory::record(int page, int col, int row, std::optional<Cell> old)
{
    CellChange c;
    c.page = page;
    c.col = col;
    c.row = row;
    c.before = std::move(old);
    // Needs an open step.
    m_open->changes.push_back(std::move(c));
}

void CellHistory::close()
{
    CellStep step = std::move(*m_open);
    m_open.reset();
    // An empty step is dropped with no signal and no change to the history.
    if (step.changes.empty())
        return;
    for (CellChange &c : step.changes)
        c.after = m_book.page(c.page).findCell(c.col, c.row);
    // Example: typing "a" then "ab" in page 0, column 2, row 5 under the same key gives one step,
    // with before the empty cell and after "ab".
    const bool merge = m_mergeOpen && !step.mergeKey.isEmpty() && m_index == m_steps.size() && !m_steps.empty()
        && m_steps.back().mergeKey == step.mergeKey && m_steps.back().changes.size() == 1
        && step.changes.size() == 1 && m_steps.back().changes[0].page == step.changes[0].page
        && m_steps.back().changes[0].col == step.changes[0].col && m_steps.back().changes[0].row == step.changes[0].row;
    if (merge) {
        // Typing on in the same cell: one step from the first key to the last.
        m_steps.back().changes[0].after = std::move(step.changes[0].after);
    } else {
        // A new step after an undo discards every step that redo could still repeat.
        while (m_steps.size() > m_index) {
            m_total -= qsizetype(m_steps.back().changes.size());
            m_steps.pop_back();
        }
        m_total += qsizetype(step.changes.size());
        // A keyed step lets the next one merge into it; an unkeyed step stops merging.
        m_mergeOpen = !step.mergeKey.isEmpty();
        m_steps.push_back(std::move(step));
        m_index = m_steps.size();
        trim();
    }
    emit changed();
}

void CellHistory::trim()
{
    while (m_steps.size() > 1 && (int(m_steps.size()) > m_maxSteps || m_total > m_maxChanges)) {
        m_total -= qsizetype(m_steps.front().changes.size());
        m_steps.pop_front();
        // Keeps m_index on the same step after the front is dropped.
        --m_index;
    }
}

void CellHistory::rollback()
{
    if (!m_open)
        return;
    CellStep step = std::move(*m_open);
    m_open.reset();
    // The restored cells form no step, and no changed signal follows.
    apply(step, true);
}

void CellHistory::apply(const CellStep &step, bool backwards)
{
    // One notification for the whole step.
    ++m_book.m_changeDepth;
    const auto put = [this](const CellChange &c, const std::optional<Cell> &state) {
        // A change on a page beyond pageCount is skipped.
        if (c.page >= 0 && c.page < m_book.pageCount())
            m_book.page(c.page).restoreCell(c.col, c.row, state);
    };
    // A cell written twice in one step is listed twice: going back, the
    // first entry's state is the one that stays.
    if (backwards)
        for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
            put(*it, it->before);
    else
        for (const CellChange &c : step.changes)
            put(c, c.after);
    --m_book.m_changeDepth;
    m_book.flushChangedAreas();
}

void CellHistory::undo()
{
    if (!canUndo() || m_book.inCellChanges())
        return;
    // Typing after an undo or redo starts a new step instead of merging.
    m_mergeOpen = false;
    --m_index;
    apply(m_steps[m_index], true);
    emit changed();
}

void CellHistory::redo()
{
    if (!canRedo() || m_book.inCellChanges())
        return;
    m_mergeOpen = false;
    apply(m_steps[m_index], false);
    ++m_index;
    emit changed();
}

void CellHistory::clear()
{
    // changed is emitted only if there were steps to forget.
    const bool had = !m_steps.empty();
    m_steps.clear();
    m_index = 0;
    m_total = 0;
    m_mergeOpen = false;
    if (had)
        emit changed();
}
