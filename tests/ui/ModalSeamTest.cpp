/*
 * Drives the modal helpers in namespace modal with no user present. Each test queues a
 * ScriptedRunner answer for every dialog it expects, in the order the dialogs appear. An answer
 * can be a button, a file name, an Escape, or a callback on the dialog itself. The cases cover the
 * button question() returns, the overwrite prompt inside chooseFile(), choosing or cancelling a
 * folder, Enter in the OK/Cancel strip, and message text shown verbatim.
 */
#include "support/ScriptedRunner.h"
#include "ui/ModalSeam.h"
#include "ui/OkCancelFrame.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <functional>

TEST(ModalSeam, QuestionReturnsTheButtonPressed)
{
    ScriptedRunner script;
    script.thenMessage(QMessageBox::No);
    script.thenMessage(QMessageBox::Yes);
    EXPECT_EQ(modal::question(nullptr, "Q", "first?"), QMessageBox::No);
    EXPECT_EQ(modal::question(nullptr, "Q", "second?"), QMessageBox::Yes);
    // seen() lists each message box asked, as title and text joined by "|", in order.
    EXPECT_EQ(script.seen(), QStringList({"Q|first?", "Q|second?"}));
}

TEST(ModalSeam, SaveOverExistingFileAsksAndNoGoesBackToTheDialog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.log");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    // The empty file already exists, so choosing it asks about overwriting. Yes returns the path.
    // No reopens the file dialog, and the queued Escape then cancels it, which gives an empty
    // string.
    for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        ScriptedRunner script;
        script.thenFile(path);
        script.thenMessage(answer);
        if (answer == QMessageBox::No)
            script.thenEscape(); // the dialog comes back; the user gives up
        QFileDialog dialog(nullptr, "Save Log", dir.path());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const QString chosen = modal::chooseFile(dialog);
        EXPECT_EQ(chosen, answer == QMessageBox::Yes ? path : QString());
    }
}

TEST(ModalSeam, EscapeCancelsAFolderChoice)
{
    ScriptedRunner script;
    script.thenEscape();
    EXPECT_EQ(modal::chooseFolder(nullptr, ""), QString());
}

TEST(ModalSeam, FolderChoiceReturnsTheFolder)
{
    QTemporaryDir dir;
    ScriptedRunner script;
    script.thenFile(dir.path());
    EXPECT_EQ(modal::chooseFolder(nullptr, "", dir.path()), dir.path());
}

TEST(OkCancelStrip, EnterChoosesOkUnlessCancelHasTheFocus)
{
    // Runs once with the focus in the line edit and once on the strip's Cancel button. Return
    // accepts from the edit but rejects from Cancel. Either way the dialog must already be hidden
    // when the key press returns.
    for (bool onCancel : {false, true}) {
        QDialog dialog;
        auto *edit = new QLineEdit(&dialog);
        auto *strip = new T_frmOkCancel(&dialog);
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(strip);
        ScriptedRunner script;
        script.then([&](QDialog &d) {
            // The cast gives both branches of the conditional the same type; otherwise a button
            // pointer and an edit pointer would not combine.
            QWidget *target = onCancel ? static_cast<QWidget *>(strip->cancelButton()) : edit;
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Return);
            EXPECT_FALSE(d.isVisible());
        });
        EXPECT_EQ(modal::exec(dialog), onCancel ? QDialog::Rejected : QDialog::Accepted);
    }
}

TEST(ModalSeam, MessageBoxesShowTheirTextAsPlainText)
{
    const QString text = "File <b>bold</b> & <i>x</i>.xls\nline two";
    const std::function<void()> shows[] = {
        [&] { modal::error(nullptr, "E", text); },
        [&] { modal::warning(nullptr, "W", text); },
        [&] { modal::information(nullptr, "I", text); },
        [&] { modal::question(nullptr, "Q", text); },
    };
    for (const auto &show : shows) {
        ScriptedRunner script;
        script.thenDialog<QMessageBox>([&](QMessageBox &box) {
            // qt_msgbox_label is the object name Qt gives a message box's text label. Plain text
            // format means "<b>" and "&" appear literally instead of being rendered.
            auto *label = box.findChild<QLabel *>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(label->text(), text);
            // Closing the box lets the modal call return so the next helper can be tried.
            box.reject();
        });
        show();
    }
}
