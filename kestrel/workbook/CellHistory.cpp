#include "workbook/CellHistory.h"

#include <QHash>

#include <algorithm>
#include <type_traits>

CellState CellStep::keep(const std::optional<CellView> &cell)
{
    CellState s;
    if (!cell)
        return s;
    s.stored = true;
    s.kind = cell->kind;
    s.style = cell->style;
    s.number = cell->number;
    const auto keepUtf16 = [&](QStringView w) {
        s.wide = true;
        s.offset = qsizetype(utf16.size());
        s.length = quint32(w.size());
        utf16.insert(utf16.end(), w.utf16(), w.utf16() + w.size());
    };
    cell->text.visit([&](auto v) {
        using V = decltype(v);
        if constexpr (std::is_same_v<V, QLatin1StringView>) {
            s.offset = qsizetype(latin1.size());
            s.length = quint32(v.size());
            latin1.insert(latin1.end(), v.data(), v.data() + v.size());
        } else if constexpr (std::is_same_v<V, QStringView>) {
            keepUtf16(v);
        } else {
            keepUtf16(v.toString()); // UTF-8: pages never hold it, kept all the same
        }
    });
    return s;
}

std::optional<CellView> CellStep::view(const CellState &state) const
{
    if (!state.stored)
        return std::nullopt;
    CellView v;
    v.kind = state.kind;
    v.style = state.style;
    v.number = state.number;
    if (state.wide)
        v.text = QStringView(utf16.data() + state.offset, state.length);
    else
        v.text = QLatin1StringView(latin1.data() + state.offset, state.length);
    return v;
}

CellHistory::CellHistory(Workbook &book) : m_book(book) {}

QString CellHistory::undoText() const { return canUndo() ? m_steps[m_index - 1].label : QString(); }
QString CellHistory::redoText() const { return canRedo() ? m_steps[m_index].label : QString(); }

void CellHistory::open(const QString &label, const QString &mergeKey)
{
    m_open.emplace();
    m_open->label = label;
    m_open->mergeKey = mergeKey;
}

void CellHistory::record(int page, int col, int row, const std::optional<CellView> &old)
{
    CellChange &c = m_open->changes.emplace_back();
    c.page = page;
    c.col = col;
    c.row = row;
    c.before = m_open->keep(old);
}

void CellHistory::close()
{
    CellStep step = std::move(*m_open);
    m_open.reset();
    if (step.changes.empty())
        return;
    const bool merge = m_mergeOpen && !step.mergeKey.isEmpty() && m_index == m_steps.size() && !m_steps.empty()
        && m_steps.back().mergeKey == step.mergeKey && m_steps.back().changes.size() == 1
        && step.changes.size() == 1 && m_steps.back().changes[0].page == step.changes[0].page
        && m_steps.back().changes[0].col == step.changes[0].col && m_steps.back().changes[0].row == step.changes[0].row;
    if (merge) {
        // Typing on in the same cell: one step from the first key to the
        // last. The last step keeps its state before; the page holds the
        // state after.
        m_steps.back().after.clear();
        // The state at the end of the merged step is gone.
        if (m_cleanIndex == qsizetype(m_index))
            m_cleanIndex = -1;
    } else {
        // A saved state among the steps given up cannot come back.
        if (m_cleanIndex > qsizetype(m_index))
            m_cleanIndex = -1;
        while (m_steps.size() > m_index) {
            m_total -= qsizetype(m_steps.back().changes.size());
            m_steps.pop_back();
        }
        m_total += qsizetype(step.changes.size());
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
        --m_index;
        if (m_cleanIndex >= 0)
            --m_cleanIndex; // from 0 to -1: the saved state was before the dropped step
    }
}

void CellHistory::setClean()
{
    const bool was = isClean();
    m_cleanIndex = qsizetype(m_index);
    // Typing on in the same cell starts a new step, so the saved one stays.
    m_mergeOpen = false;
    if (!was)
        emit changed();
}

void CellHistory::noteApplied(const CellStep &step)
{
    m_lastRanges.clear();
    m_lastPage = step.changes.empty() ? -1 : step.changes.front().page;
    // Columns, each with its rows in order, so that runs of rows in a
    // column become one rectangle: a tool run over a column gives one.
    std::vector<std::pair<int, int>> cells;
    cells.reserve(step.changes.size());
    for (const CellChange &c : step.changes)
        if (c.page == m_lastPage)
            cells.emplace_back(c.col, c.row);
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (size_t i = 0; i < cells.size();) {
        size_t j = i + 1;
        while (j < cells.size() && cells[j].first == cells[i].first && cells[j].second == cells[j - 1].second + 1)
            ++j;
        m_lastRanges.append(QRect(cells[i].first, cells[i].second, 1, int(j - i)));
        i = j;
    }
    // Neighbouring columns with the same rows become one rectangle.
    QList<QRect> joined;
    QHash<std::pair<int, int>, qsizetype> lastWithRows; // (top, bottom) -> index in joined
    for (const QRect &r : std::as_const(m_lastRanges)) {
        const std::pair<int, int> rows(r.top(), r.bottom());
        const auto it = lastWithRows.constFind(rows);
        if (it != lastWithRows.constEnd() && joined[*it].right() + 1 == r.left()) {
            joined[*it].setRight(r.right());
        } else {
            lastWithRows.insert(rows, joined.size());
            joined.append(r);
        }
    }
    m_lastRanges = joined;
}

void CellHistory::rollback()
{
    if (!m_open)
        return;
    CellStep step = std::move(*m_open);
    m_open.reset();
    apply(step, true);
}

void CellHistory::apply(const CellStep &step, bool backwards)
{
    // One notification for the whole step.
    ++m_book.m_changeDepth;
    const auto put = [this, &step](const CellChange &c, const CellState &state) {
        if (c.page >= 0 && c.page < m_book.pageCount())
            m_book.page(c.page).restoreCell(c.col, c.row, step.view(state));
    };
    // A cell written twice in one step is listed twice: going back, the
    // first entry's state is the one that stays; going forward, every entry
    // holds the cell's final state.
    if (backwards)
        for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
            put(*it, it->before);
    else
        for (size_t i = 0; i < step.changes.size() && i < step.after.size(); ++i)
            put(step.changes[i], step.after[i]);
    --m_book.m_changeDepth;
    m_book.flushChangedAreas();
}

void CellHistory::keepAfter(CellStep &step)
{
    if (!step.after.empty())
        return;
    step.after.reserve(step.changes.size());
    for (const CellChange &c : step.changes) {
        std::optional<CellView> now;
        if (c.page >= 0 && c.page < m_book.pageCount())
            now = m_book.page(c.page).findCellView(c.col, c.row);
        step.after.push_back(step.keep(now));
    }
}

void CellHistory::undo()
{
    if (!canUndo() || m_book.inCellChanges())
        return;
    m_mergeOpen = false;
    --m_index;
    keepAfter(m_steps[m_index]);
    apply(m_steps[m_index], true);
    noteApplied(m_steps[m_index]);
    emit changed();
}

void CellHistory::redo()
{
    if (!canRedo() || m_book.inCellChanges())
        return;
    m_mergeOpen = false;
    apply(m_steps[m_index], false);
    noteApplied(m_steps[m_index]);
    ++m_index;
    emit changed();
}

void CellHistory::clear()
{
    const bool had = !m_steps.empty() || !isClean();
    m_steps.clear();
    m_index = 0;
    m_total = 0;
    m_cleanIndex = 0;
    m_mergeOpen = false;
    m_lastPage = -1;
    m_lastRanges.clear();
    if (had)
        emit changed();
}
