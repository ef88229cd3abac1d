#pragma once
// The column tools over the page operations, free of widgets: the window's
// dialogs and xlstool both run them. Each run is one step of the workbook's
// history and one notification of the changed cells; a run that fails part
// way puts every cell back.

#include <QString>
#include <QStringList>

class Page;

// How a run ended: `ran` is false when it stopped before its row loop (no
// message then); `count` is the number of records it changed.
struct ToolOutcome {
    bool ran = false;
    int count = 0;
};

enum class ColumnTool { FastReplace, ExplodeColumn, ExtractParam, ConvertSetValueToRange, DuplicateFromUpCells };

// The closing message of a run that reached its row loop: an information
// with the count, or the tool's warning when nothing changed.
struct ClosingMessage {
    bool warning = false;
    QString text;
};
ClosingMessage closingMessage(ColumnTool tool, int count);
// Caption of the history step a tool's run becomes.
QString toolStepLabel(ColumnTool tool);

// "[c] header" for every column of the page, header text trimmed; entry k
// names column k.
QStringList ColumnChoiceList(const Page &page);

// Rows 1..rowCount-1 of `column` whose text equals `source` (whole text,
// letter case ignored, blanks kept) get `replace`.
ToolOutcome FastReplace(Page &page, int column, const QString &source, const QString &replace);
// Splits the trimmed text of `column` at every `divider` and writes part p
// into column startColumn + p of the same row. Throws KException (and
// changes nothing) when the parts of a row would run past the last column.
ToolOutcome ExplodeColumn(Page &page, int column, const QString &divider, int startColumn);
// Writes ExtractParamValue of the trimmed source text into destColumn.
ToolOutcome ExtractParam(Page &page, int sourceColumn, const QString &names, int destColumn);
// "a;b;c;d" -> "a...d" for texts with at least three semicolons and no "|".
ToolOutcome ConvertSetValueToRange(Page &page, int column);
// Fills empty cells from the cell above, from row 2 down; an empty row stops
// the run of a value.
ToolOutcome DuplicateEmptyFromUpCells(Page &page);

// "1|T=25;2|T=85;3" -> "1;2;3|T=25 T=85". The text is trimmed first; an
// empty text gives an empty result.
QString GroupSetValues(const QString &text);
// Rewrites the active cell of the page with GroupSetValues, even when that
// gives the empty text ("|"); true when the cell had text besides blanks.
bool GroupActiveCell(Page &page);
