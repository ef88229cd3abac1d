#pragma once
// Selection lists where Enter takes only the chosen (selected) row: the view
// would otherwise put its current-row frame on a row nobody chose (when it
// gets the focus, or after a row is deselected), suggesting that Enter takes
// that row. Here the current row is dropped whenever it is not selected.

class QAbstractItemView;

void keepCurrentRowOnChosenRow(QAbstractItemView *view);
