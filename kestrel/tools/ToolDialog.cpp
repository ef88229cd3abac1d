/*
 * Lays out the column tool dialogs. It fixes the size and font and centres the dialog on the
 * screen. It places a label at the left of a row with a non-editable column box to its right, and
 * fills that box with a remembered selection. columnBox creates its own label, so each row needs
 * one call.
 */
#include "tools/ToolDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace tooldialog {

void setUp(QDialog &dialog, int width, int height)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    dialog.setFont(font);
    // The size is fixed before the move because the centring uses rect(), which must already have
    // the final size.
    dialog.setFixedSize(width, height);
    // The dialog is centred on the parent's screen when there is a parent, otherwise on the
    // primary screen. With no screen at all, it stays where Qt places it.
    const QScreen *screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
}

QLabel *label(QDialog &dialog, const QString &text, int y, QWidget *buddy)
{
    auto *l = new QLabel(text, &dialog);
    l->setGeometry(12, y, 116, 22);
    l->setBuddy(buddy);
    return l;
}

QComboBox *columnBox(QDialog &dialog, const char *name, const QString &text, int y)
{
    auto *box = new QComboBox(&dialog);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false); // a fixed list: entries are chosen, never typed
    box->setGeometry(132, y, 249, 22);
    box->setMaxVisibleItems(20);
    label(dialog, text, y, box);
    return box;
}

void fill(QComboBox *box, const QStringList &columns, int remembered)
{
    box->addItems(columns);
    // Adding items to an empty box selects its first entry, so an index out of range (5 for three
    // columns, or -1) is set explicitly to -1. That leaves currentIndex at -1 until the user picks
    // an entry.
    box->setCurrentIndex(remembered >= 0 && !columns.isEmpty() && remembered < columns.size() ? remembered : -1);
}

} // namespace tooldialog
