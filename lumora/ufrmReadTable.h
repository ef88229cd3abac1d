#pragma once
// The "Read table" window: a C or Pascal code table, pasted or opened, read
// back under the main window's pin assignment, one row per entry. Choosing a
// row shows its segments on the main window's indicator.
#include "lumora/SegmCode.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace lumora {

class TfrmReadTable : public QWidget {
    Q_OBJECT
public:
    // `pinOut` gives the assignment in force each time the rows are built.
    TfrmReadTable(std::function<PinOut()> pinOut, QWidget *parent);

    // Decodes the text again; the main window calls it after every change of
    // the assignment, bit order or inversion.
    void Decode();
    void SetTableText(const QString &text);
    void OpenFile_ButtonClick();

signals:
    void segmentsChosen(quint8 segments);

private:
    void RowChosen();

    std::function<PinOut()> m_pinOut;
    QPlainTextEdit *Table_Memo;
    QPushButton *OpenFile_Button;
    QLabel *Status_Label;
    QTableWidget *Rows_Table;
};

} // namespace lumora
