#pragma once
// What the column tool dialogs share: size, font, place on the screen and
// the column boxes filled with the column choice list.

#include <QStringList>

class QComboBox;
class QDialog;
class QLabel;
class QWidget;

namespace tooldialog {

// Fixed client size, Tahoma 8 pt, centred on the screen.
void setUp(QDialog &dialog, int width, int height);
// A fixed-list column box at one row of the dialog with its label.
QComboBox *columnBox(QDialog &dialog, const char *name, const QString &label, int y);
// A label at the left of row `y` that names `buddy`.
QLabel *label(QDialog &dialog, const QString &text, int y, QWidget *buddy);
// Fills the box and selects `remembered` when it names an entry; otherwise
// the box stays without a selection.
void fill(QComboBox *box, const QStringList &columns, int remembered);

} // namespace tooldialog
