#pragma once
// The column tool commands as the main window runs them: the dialog, the
// run on the active page and the closing message, all through the modal
// seam. Errors are shown in an error box; nothing escapes.

#include <QString>

class QWidget;
class Workbook;

void FastReplaceCommand(Workbook &book, QWidget *parent);
void ExplodeColumnCommand(Workbook &book, QWidget *parent);
// `nameListFolder`: where the name-list file dialogs start.
void ExtractParamCommand(Workbook &book, const QString &nameListFolder, QWidget *parent);
void ConvertSetValueToRangeCommand(Workbook &book, QWidget *parent);
void DuplicateEmptyFromUpCellsCommand(Workbook &book, QWidget *parent);
// No dialog and no message.
void GroupSetValuesCommand(Workbook &book, QWidget *parent);
