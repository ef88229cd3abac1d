/*
 * Each command wraps one column tool for the main window. It takes the workbook's active page,
 * shows the tool's dialog with ColumnChoiceList and, when the dialog returns 1, reads the values
 * that dialog left in its global record. It then runs the tool on the page and reports the
 * outcome. onActivePage does nothing when there is no active page and turns any std::exception
 * into an exception box. showOutcome turns a ToolOutcome into an information box, or into a
 * warning box when nothing changed.
 */
#include "tools/ColumnCommands.h"

#include "db/ExceptionBox.h"
#include "workbook/Workbook.h"
#include "tools/ColumnTools.h"
#include "tools/ufrmExplodeColumn.h"
#include "tools/ufrmExtractParam.h"
#include "tools/ufrmFastReplace.h"
#include "tools/ufrmSelectColumn.h"
#include "ui/ModalSeam.h"

#include <QObject>

namespace {

void showOutcome(QWidget *parent, ColumnTool tool, const ToolOutcome &out)
{
    // A run that stopped before its row loop shows no message at all.
    if (!out.ran)
        return;
    const ClosingMessage m = closingMessage(tool, out.count);
    if (m.warning)
        modal::warning(parent, QObject::tr("Warning"), m.text);
    else
        modal::information(parent, QObject::tr("Information"), m.text);
}

// Runs `work` on the active page; a failure is shown, never thrown on.
template <class F>
void onActivePage(Workbook &book, QWidget *parent, F &&work)
{
    Page *page = book.activePage();
    if (!page)
        return;
    try {
        work(*page);
    } catch (const std::exception &e) {
        showExceptionBox(parent, e);
    }
}

} // namespace

void FastReplaceCommand(Workbook &book, QWidget *parent)
{
    onActivePage(book, parent, [&](Page &page) {
        // Any result other than 1 means the dialog was cancelled; nothing runs and nothing is
        // shown.
        if (ShowFastReplace(ColumnChoiceList(page), parent) != 1)
            return;
        // The dialog filled this global record on OK, so it is read only after the check above.
        const TFastReplaceValues &v = FastReplaceValues;
        showOutcome(parent, ColumnTool::FastReplace, FastReplace(page, v.Column, v.SourceStr, v.ReplaceStr));
    });
}

void ExplodeColumnCommand(Workbook &book, QWidget *parent)
{
    onActivePage(book, parent, [&](Page &page) {
        if (ShowExplodeColumn(ColumnChoiceList(page), parent) != 1)
            return;
        const TExplodeColumnValues &v = ExplodeColumnValues;
        showOutcome(parent, ColumnTool::ExplodeColumn,
                    ExplodeColumn(page, v.Column, v.DividerStr, v.StartResultColumn));
    });
}

void ExtractParamCommand(Workbook &book, const QString &nameListFolder, QWidget *parent)
{
    onActivePage(book, parent, [&](Page &page) {
        if (ShowExtractParam(ColumnChoiceList(page), nameListFolder, parent) != 1)
            return;
        const TExtractParamValues &v = ExtractParamValues;
        showOutcome(parent, ColumnTool::ExtractParam, ExtractParam(page, v.SourceColumn, v.ParamNames, v.DestColumn));
    });
}

void ConvertSetValueToRangeCommand(Workbook &book, QWidget *parent)
{
    onActivePage(book, parent, [&](Page &page) {
        if (ShowSelectColumn(ColumnChoiceList(page), parent) != 1)
            return;
        // SelectColumnIndex is the column the select-column dialog left on OK.
        showOutcome(parent, ColumnTool::ConvertSetValueToRange, ConvertSetValueToRange(page, SelectColumnIndex));
    });
}

void DuplicateEmptyFromUpCellsCommand(Workbook &book, QWidget *parent)
{
    onActivePage(book, parent, [&](Page &page) {
        showOutcome(parent, ColumnTool::DuplicateFromUpCells, DuplicateEmptyFromUpCells(page));
    });
}

void GroupSetValuesCommand(Workbook &book, QWidget *parent)
{
    // GroupActiveCell's result is dropped, so this command shows no message whether or not the
    // cell changed.
    onActivePage(book, parent, [&](Page &page) { GroupActiveCell(page); });
}
