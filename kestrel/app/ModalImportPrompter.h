#pragma once
// The questions and error boxes of an import run shown through the modal
// seam, over a given window.

#include "import/ImportInterfaces.h"
#include "ui/ModalSeam.h"

#include <QPointer>
#include <QWidget>

class ModalImportPrompter final : public ImportPrompter {
public:
    explicit ModalImportPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void showError(const QString &caption, const QString &text) override
    {
        modal::error(m_parent, caption.isEmpty() ? QStringLiteral("Error") : caption, text);
    }
    bool confirm(const QString &text) override
    {
        return modal::question(m_parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }

private:
    QPointer<QWidget> m_parent;
};
