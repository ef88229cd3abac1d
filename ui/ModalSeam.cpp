/*
 * Routes every modal dialog, message box and file or folder picker through one replaceable Runner,
 * so a test can install its own runner and act on the real widget instead of blocking. exec() asks
 * runner() for the runner in use, falling back to the built-in one that calls QDialog::exec.
 * showBox builds each message box in plain text and maps its result back to a standard button.
 * chooseFile sends its overwrite question through the same runner as the file dialog itself.
 */
#include "ui/ModalSeam.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace modal {
namespace {

class AppRunner final : public Runner {
public:
    int run(QDialog &dialog) override { return dialog.exec(); }
};

// The runner used while g_runner is null, so runner() never returns a null reference.
AppRunner g_appRunner;
Runner *g_runner = nullptr;

QMessageBox::StandardButton showBox(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    // File names and database values may hold "<b>" and the like; the box
    // must not guess rich text.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    const int r = exec(box);
    // A clicked button takes priority over the raw result code, because that code need not equal
    // the button's enum value.
    if (box.clickedButton())
        return box.standardButton(box.clickedButton());
    // Escape with no escape button ends the box as Rejected (0), which would otherwise cast to a
    // meaningless button; it becomes NoButton instead.
    return static_cast<QMessageBox::StandardButton>(r == QDialog::Rejected ? QMessageBox::NoButton : r);
}

} // namespace

// The cast gives both branches of the conditional the type Runner&, since one branch is an
// AppRunner.
Runner &runner() { return g_runner ? *g_runner : static_cast<Runner &>(g_appRunner); }

Runner *setRunner(Runner *r)
{
    Runner *old = g_runner;
    g_runner = r;
    return old;
}

int exec(QDialog &dialog) { return runner().run(dialog); }

void error(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void warning(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(parent, QMessageBox::Warning, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void information(QWidget *parent, const QString &caption, const QString &text)
{
    showBox(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &caption, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return showBox(parent, QMessageBox::Question, caption, text, buttons, defaultButton);
}

void prepareFileDialog(QFileDialog &dialog)
{
    // Qt's own dialog: scriptable in tests and the same on every desktop.
    // Overwrite is confirmed by chooseFile so that the question goes through
    // the runner too.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
}

QString chooseFile(QFileDialog &dialog, bool askOverwrite)
{
    prepareFileDialog(dialog);
    // Answering No to the overwrite question goes back to the dialog, so the
    // user can pick another name.
    for (;;) {
        // A cancelled dialog returns an empty string and ends the loop.
        if (exec(dialog) != QDialog::Accepted)
            return QString();
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty())
            return QString();
        const QString file = files.first();
        // Only a save over an existing file leads to the question; opening a file, or saving to a
        // new name, returns at once.
        if (!askOverwrite || dialog.acceptMode() != QFileDialog::AcceptSave || !QFileInfo::exists(file))
            return file;
        const auto answer = question(dialog.parentWidget(), dialog.windowTitle(),
                                     QObject::tr("%1 already exists.\nDo you want to replace it?")
                                         .arg(QDir::toNativeSeparators(file)),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // No, or closing the question, goes round the loop and shows the file dialog again.
        if (answer == QMessageBox::Yes)
            return file;
    }
}

QString chooseFolder(QWidget *parent, const QString &title, const QString &startFolder)
{
    QFileDialog dialog(parent, title, startFolder);
    prepareFileDialog(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    // Together with Directory mode, hides plain files so only folders can be picked.
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (exec(dialog) != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace modal
