/*
 * Edits three folder paths, each in a TButtonEdit whose ellipsis button opens a folder picker for
 * that box. When OK is pressed, done checks the boxes first. A path the settings file cannot store
 * is refused, and a folder that does not exist needs the user's yes; any refusal keeps the dialog
 * open with focus on that box. Only after every check passes does FormClose copy the three texts
 * into SetupDBPath, SetupImportPath and SetupLogPath for ShowSetup's caller. Escape closes the
 * dialog only from an edit box, through the event filter.
 */
#include "app/ufrmSetup.h"

#include "app/DirDlg.h"
#include "app/Settings.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Written only by FormClose on OK; after Cancel they keep whatever they held before.
QString SetupDBPath;
QString SetupImportPath;
QString SetupLogPath;

TButtonEdit::TButtonEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_button(new QToolButton(this))
{
    m_button->setText(QStringLiteral("..."));
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_button, &QToolButton::clicked, this, &TButtonEdit::buttonClicked);
    // The 22-pixel right margin keeps typed text from running under the button, which resizeEvent
    // makes the same width.
    setTextMargins(0, 0, 22, 0);
}

void TButtonEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int w = 22;
    // The button sits flush right, inset 1 pixel from the edges, and is placed again on every
    // resize because its position depends on the box's current width and height.
    m_button->setGeometry(width() - w - 1, 1, w, height() - 2);
}

TfrmSetup::TfrmSetup(QWidget *parent)
    : QDialog(parent)
{
    setObjectName("frmSetup");
    setWindowTitle(tr("Options"));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(12, 12, 12, 4);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    struct Row {
        const char *labelName;
        const char *caption;
        const char *editName;
        // Points at the member to fill, so the loop below sets DBPath_ButtonEdit,
        // ImportPath_ButtonEdit and LogPath_ButtonEdit in this order.
        TButtonEdit **edit;
    } rows[] = {
        {"DBPath_Label", "Data Base Path", "DBPath_ButtonEdit", &DBPath_ButtonEdit},
        {"ImportPath_Label", "Import File Path", "ImportPath_ButtonEdit", &ImportPath_ButtonEdit},
        {"LogPath_Label", "Log File Path", "LogPath_ButtonEdit", &LogPath_ButtonEdit},
    };
    int r = 0;
    for (const Row &row : rows) {
        auto *label = new QLabel(tr(row.caption), this);
        label->setObjectName(row.labelName);
        auto *edit = new TButtonEdit(this);
        edit->setObjectName(row.editName);
        edit->setFixedWidth(265);
        // Lets eventFilter see Escape pressed in this box.
        edit->installEventFilter(this);
        // Besides the mnemonic, this buddy link is how captionOf finds the box's caption for
        // messages.
        label->setBuddy(edit);
        grid->addWidget(label, r, 0);
        grid->addWidget(edit, r, 1);
        *row.edit = edit;
        // Captures the box so that each button opens the picker for its own box only.
        connect(edit, &TButtonEdit::buttonClicked, this, [this, edit] { pickFolder(edit); });
        ++r;
    }
    auto *strip = new T_frmOkCancel(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(strip);
    setTabOrder(DBPath_ButtonEdit, ImportPath_ButtonEdit);
    setTabOrder(ImportPath_ButtonEdit, LogPath_ButtonEdit);
    setTabOrder(LogPath_ButtonEdit, strip->okButton());
    setTabOrder(strip->okButton(), strip->cancelButton());
    // Fixed before the centring below, because the centre is taken from rect() and must be the
    // final size.
    setFixedSize(393, 153);
    // In the middle of the screen, not over the main window.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool TfrmSetup::refuseUnstorable(const QString &folder, TButtonEdit *edit)
{
    // Returns false with no message when the path can be stored; otherwise names the box in an
    // error and returns true.
    if (TSettings::isStorablePath(folder))
        return false;
    const QString caption = captionOf(edit);
    modal::error(this, windowTitle(),
                 tr("The folder for \"%1\" has a line break in its name, which the settings file cannot "
                    "hold.\nPlease choose another folder.")
                     .arg(caption));
    return true;
}

QString TfrmSetup::captionOf(const TButtonEdit *edit) const
{
    // Matches the label by its buddy, so the caption is the label's text as shown (translated); a
    // box with no label falls back to its object name.
    for (const QLabel *label : findChildren<QLabel *>())
        if (label->buddy() == edit)
            return label->text();
    return edit->objectName();
}

void TfrmSetup::pickFolder(TButtonEdit *edit)
{
    // The picker opens at the folder the box names.
    QString folder = edit->text();
    // The box changes only when the picker returns true and the folder can be stored; a cancelled
    // or refused pick leaves the text as it was.
    if (SelectFolderDialog(QString(), folder) && !refuseUnstorable(folder, edit))
        edit->setText(folder);
}

bool TfrmSetup::confirmMissingFolder(TButtonEdit *edit)
{
    const QString folder = edit->text();
    // An empty box is a choice of its own (the file dialogs start wherever
    // the system puts them); a folder that is there needs no word.
    if (folder.trimmed().isEmpty() || QFileInfo(folder).isDir())
        return true;
    // No is the default button, so pressing Enter answers No and the dialog stays open.
    return modal::question(this, windowTitle(),
                           tr("The folder \"%1\" given for \"%2\" does not exist.\nKeep it anyway?")
                               .arg(folder, captionOf(edit)),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TfrmSetup::FormClose(int result)
{
    // Any result but Accepted leaves the three globals untouched.
    if (result != QDialog::Accepted)
        return;
    SetupDBPath = DBPath_ButtonEdit->text();
    SetupImportPath = ImportPath_ButtonEdit->text();
    SetupLogPath = LogPath_ButtonEdit->text();
}

void TfrmSetup::done(int result)
{
    if (result == QDialog::Accepted) {
        // Boxes are checked in the order DB, import, log, and the first failure stops the loop;
        // for each box the storable check runs first, so an unstorable path never reaches the
        // existence question.
        for (TButtonEdit *edit : {DBPath_ButtonEdit, ImportPath_ButtonEdit, LogPath_ButtonEdit}) {
            if (refuseUnstorable(edit->text(), edit) || !confirmMissingFolder(edit)) {
                edit->setFocus();
                return; // the dialog stays open
            }
        }
    }
    // Reached on reject, or on OK once all three boxes have passed.
    FormClose(result);
    QDialog::done(result);
}

void TfrmSetup::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the dialog only from the edit boxes (eventFilter).
    if (event->key() == Qt::Key_Escape) {
        // Accepting Escape here swallows it, so Escape from the OK or Cancel button does not reach
        // QDialog's default reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmSetup::eventFilter(QObject *watched, QEvent *event)
{
    // SetupEditKeyDown
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && qobject_cast<TButtonEdit *>(watched)) {
        // reject goes through done with Rejected, which skips the folder checks and leaves the
        // globals unchanged.
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int ShowSetup(const QString &dbPath, const QString &importPath, const QString &logPath, QWidget *parent)
{
    TfrmSetup dialog(parent);
    dialog.DBPath_ButtonEdit->setText(dbPath);
    dialog.ImportPath_ButtonEdit->setText(importPath);
    dialog.LogPath_ButtonEdit->setText(logPath);
    // Every result other than Accepted, rejection included, is returned as 2.
    return modal::exec(dialog) == QDialog::Accepted ? 1 : 2;
}
