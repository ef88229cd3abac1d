#pragma once
// Error boxes of the catalogue connection shown through the modal seam.

#include "CatalogueSession.h"
#include "ui/ModalSeam.h"

#include <QPointer>
#include <QWidget>

class ModalErrorBoxes : public ErrorBoxes {
public:
    explicit ModalErrorBoxes(QWidget *parent = nullptr) : m_parent(parent) {}
    void showError(const QString &caption, const QString &text) override
    {
        modal::error(m_parent, readableCaption(caption), text);
    }

private:
    QPointer<QWidget> m_parent;
};
