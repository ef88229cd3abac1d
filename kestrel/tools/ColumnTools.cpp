/*
 * Column tools rewrite the cells of a page from row 1 down; row 0 holds the headers. Each tool
 * first checks its inputs and returns an outcome with ran false when there is nothing to do.
 * Otherwise it sets ran, opens a CellChangeScope on the page's workbook under the label from
 * toolStepLabel, and loops over the rows, counting the records it changed. closingMessage later
 * turns that count into the closing text. Row texts are read through cellTextInto into buffers
 * reused from row to row, and each part is written before the next row overwrites them.
 */
#include "tools/ColumnTools.h"

#include "common/KException.h"
#include "common/ParamData.h"
#include "common/TextSearch.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <vector>

namespace {

// These are the three texts of one tool: the history step label, the prefix of the count message
// and the warning used when nothing changed.
struct ToolTexts {
    const char *label;
    const char *found;
    const char *notFound;
};

const ToolTexts &texts(ColumnTool tool)
{
    static const ToolTexts table[] = {
        {"Fast Replace", "Replaced by ", "Data for a replacement not found!"},
        {"Explode Column", "Explode ", "Data for a explode not found!"},
        {"Extract Param", "Extract from ", "Data for a extract not found!"},
        {"Convert set value to range", "Converted ", "Data for a converted not found!"},
        {"Dublicate Empty String from Up Cells", "Dulicated ", "Data for a dublicated not found!"},
    };
    // The table is indexed by the enum's value, so its rows must keep ColumnTool's order, and a
    // new tool needs a new row here.
    return table[int(tool)];
}

// One history step for the run; a page always belongs to a workbook here.
Workbook &bookOf(Page &page)
{
    Workbook *book = page.workbook();
    // This throws before any scope opens, so no cell has been touched.
    if (!book)
        throw KException(QStringLiteral("The page belongs to no workbook"));
    return *book;
}

} // namespace

ClosingMessage closingMessage(ColumnTool tool, int count)
{
    const ToolTexts &t = texts(tool);
    // For example, FastReplace with count 3 gives "Replaced by 3 record(s)!" as an information;
    // count 0 gives the tool's warning text.
    if (count > 0)
        return {false, QString::fromLatin1(t.found) + QString::number(count) + QStringLiteral(" record(s)!")};
    return {true, QString::fromLatin1(t.notFound)};
}

QString toolStepLabel(ColumnTool tool) { return QString::fromLatin1(texts(tool).label); }

QStringList ColumnChoiceList(const Page &page)
{
    QStringList list;
    const int cols = page.columnCount();
    list.reserve(cols);
    for (int c = 0; c < cols; ++c)
        list << QStringLiteral("[%1] %2").arg(c).arg(TrimText(page.cellText(c, 0)));
    return list;
}

ToolOutcome FastReplace(Page &page, int column, const QString &source, const QString &replace)
{
    ToolOutcome out;
    // The tool stops only when both texts are empty; an empty source with a non-empty replace text
    // still runs.
    if (source.isEmpty() && replace.isEmpty())
        return out;
    const int rows = page.rowCount();
    // One row or none means the page holds only the header, so there is no data row to change.
    if (rows <= 1 || column < 0)
        return out;
    out.ran = true;
    // The scope lives until the function returns, so all row writes of this run form one history
    // step.
    const CellChangeScope step(bookOf(page), toolStepLabel(ColumnTool::FastReplace));
    QString buffer;
    for (int r = 1; r < rows; ++r) {
        // The cell text is compared untrimmed, so leading or trailing blanks must match the source
        // as well.
        if (SameTextIgnoringCase(page.cellTextInto(column, r, buffer), source)) {
            page.setCellText(column, r, replace);
            ++out.count;
        }
    }
    return out;
}

ToolOutcome ExplodeColumn(Page &page, int column, const QString &divider, int startColumn)
{
    ToolOutcome out;
    if (divider.isEmpty())
        return out;
    const int rows = page.rowCount();
    if (rows <= 1 || column < 0 || startColumn < 0)
        return out;
    out.ran = true;
    const CellChangeScope step(bookOf(page), toolStepLabel(ColumnTool::ExplodeColumn));
    QString buffer;
    std::vector<QStringView> parts;
    for (int r = 1; r < rows; ++r) {
        const QStringView text = TrimView(page.cellTextInto(column, r, buffer));
        // Rows whose text is empty after trimming are skipped and are not counted.
        if (text.isEmpty())
            continue;
        SplitStringViews(text, divider, parts);
        // Checked before the row is written: the scope puts earlier rows back.
        if (qint64(startColumn) + qint64(parts.size()) > Page::MaxCols)
            throw KException(QCoreApplication::translate("ColumnTools",
                                                         "Row %1 splits into %2 parts, which do not fit between "
                                                         "column %3 and the last column of the sheet (%4). "
                                                         "Nothing was changed.")
                                 .arg(r + 1)
                                 .arg(qsizetype(parts.size()))
                                 .arg(startColumn)
                                 .arg(Page::MaxCols - 1),
                             QStringLiteral("ERangeError"));
        // The parts are views into buffer, so they must be written before the next row reads into
        // it again.
        for (size_t p = 0; p < parts.size(); ++p)
            page.setCellText(startColumn + int(p), r, parts[p]);
        // The count is one per exploded row, not one per written part.
        ++out.count;
    }
    return out;
}

ToolOutcome ExtractParam(Page &page, int sourceColumn, const QString &names, int destColumn)
{
    ToolOutcome out;
    if (names.isEmpty())
        return out;
    const int rows = page.rowCount();
    if (rows <= 1 || sourceColumn < 0 || destColumn < 0)
        return out;
    out.ran = true;
    // Split once; empty lines never match, so they are left out here.
    QStringList list = NameListLines(names);
    list.removeAll(QString());
    const CellChangeScope step(bookOf(page), toolStepLabel(ColumnTool::ExtractParam));
    QString buffer, valueBuffer;
    for (int r = 1; r < rows; ++r) {
        const QStringView text = TrimView(page.cellTextInto(sourceColumn, r, buffer));
        if (text.isEmpty())
            continue;
        // The value is written at once, before the next row reuses buffer and valueBuffer.
        const QStringView value = ExtractParamValueView(text, list, valueBuffer);
        if (value.isEmpty())
            continue;
        page.setCellText(destColumn, r, value);
        ++out.count;
    }
    return out;
}

namespace {
// The set-to-range rewrite into `buffer`; a null view when the text is left
// alone.
QStringView setValueToRangeInto(QStringView trimmed, QString &buffer)
{
    // A text with "|" carries test conditions and is left unchanged.
    if (trimmed.isEmpty() || trimmed.contains(u'|'))
        return {};
    // The positions FindAllPositions(trimmed, ";") would list: ';' has no
    // other letter case, so they are the ';' characters themselves.
    if (trimmed.count(u';') < 3)
        return {};
    const qsizetype first = trimmed.indexOf(u';'), last = trimmed.lastIndexOf(u';');
    buffer.resize(0);
    // For example, "a;b;c;d" gives first = 1 and last = 5, so the result is "a" + "..." + "d".
    // resize(0) keeps the buffer's capacity for the next row.
    buffer.append(trimmed.left(first)).append(QLatin1StringView("...")).append(trimmed.mid(last + 1));
    return buffer;
}
} // namespace

ToolOutcome ConvertSetValueToRange(Page &page, int column)
{
    ToolOutcome out;
    const int rows = page.rowCount();
    if (rows <= 1 || column < 0)
        return out;
    out.ran = true;
    const CellChangeScope step(bookOf(page), toolStepLabel(ColumnTool::ConvertSetValueToRange));
    QString buffer, rangeBuffer;
    for (int r = 1; r < rows; ++r) {
        const QStringView range = setValueToRangeInto(TrimView(page.cellTextInto(column, r, buffer)), rangeBuffer);
        // A rewrite always contains "...", so only the null view marks a row that is left alone.
        if (range.isNull())
            continue;
        page.setCellText(column, r, range);
        ++out.count;
    }
    return out;
}

ToolOutcome DuplicateEmptyFromUpCells(Page &page)
{
    ToolOutcome out;
    const int cols = page.columnCount(), rows = page.rowCount();
    if (cols <= 0 || rows <= 1)
        return out;
    out.ran = true;
    const CellChangeScope step(bookOf(page), toolStepLabel(ColumnTool::DuplicateFromUpCells));
    // above holds the previous row's trimmed texts after any filling; here holds the current row's
    // texts.
    QStringList above(cols), here(cols);
    for (int c = 0; c < cols; ++c)
        above[c] = TrimText(page.cellText(c, 1));
    for (int r = 2; r < rows; ++r) {
        bool empty = true;
        for (int c = 0; c < cols; ++c) {
            here[c] = TrimText(page.cellText(c, r));
            // A row that is empty in every column is not filled. It becomes "above" for the next
            // row, so values do not carry past it.
            empty = empty && here[c].isEmpty();
        }
        if (!empty) {
            for (int c = 0; c < cols; ++c) {
                if (here[c].isEmpty() && !above[c].isEmpty()) {
                    page.setCellText(c, r, above[c]);
                    // Storing the copied value in here lets it carry on down. For example, column
                    // 0 reading "A", "", "" in rows 1 to 3, with other columns set, fills rows 2
                    // and 3 and counts 2.
                    here[c] = above[c];
                    ++out.count;
                }
            }
        }
        // swap exchanges the two lists, so no texts are copied from row to row.
        above.swap(here);
    }
    return out;
}

QString GroupSetValues(const QString &text)
{
    const QString trimmed = TrimText(text);
    if (trimmed.isEmpty())
        return QString();
    const TStringArray elements = SplitString(trimmed, QStringLiteral(";"));
    QString values, conditions;
    bool anyCondition = false;
    // Tracing "1|T=25;2|T=85;3" gives the elements "1|T=25", "2|T=85" and "3". The values become
    // "1;2;3" and the conditions "T=25 T=85". Only the text after the first "|" of each element
    // moves into the conditions.
    for (int i = 0; i < elements.size(); ++i) {
        const QString &e = elements[i];
        const qsizetype bar = e.indexOf(u'|');
        if (bar >= 0) {
            if (anyCondition)
                conditions += u' ';
            anyCondition = true;
            conditions += e.mid(bar + 1);
            values += e.left(bar);
        } else {
            values += e;
        }
        if (i + 1 < elements.size())
            values += u';';
    }
    // With no condition text, no "|" is appended; for example, "1|;2" gives "1;2".
    if (!conditions.isEmpty())
        values += u'|' + conditions;
    return values;
}

bool GroupActiveCell(Page &page)
{
    const QPoint a = page.activeCell();
    const QString text = page.cellText(a.x(), a.y());
    // A blank cell returns false without opening a history step.
    if (TrimText(text).isEmpty())
        return false;
    // A cell of bars and blanks groups to the empty text, which is written.
    const QString grouped = GroupSetValues(text);
    const CellChangeScope step(bookOf(page), QStringLiteral("Group set values"));
    page.setCellText(a.x(), a.y(), grouped);
    return true;
}
