#pragma once
// The questions and error boxes of an import run shown through the modal
// seam, over a given window.

#include "db/ModalErrorBoxes.h"
#include "import/ImportInterfaces.h"
#include "ui/ModalSeam.h"

#include <QPointer>
#include <QWidget>

class ModalImportPrompter final : public ImportPrompter {
public:
    explicit ModalImportPrompter(QWidget *parent = nullptr) : m_parent(parent), m_boxes(parent) {}
    void showError(const QString &caption, const QString &text) override { m_boxes.showError(caption, text); }
    bool confirm(const QString &text) override
    {
        return modal::question(m_parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    }

private:
    QPointer<QWidget> m_parent;
    ModalErrorBoxes m_boxes;
};
