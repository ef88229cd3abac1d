#pragma once
// A modal runner for window benchmarks: picks one class in Select Class,
// answers a file dialog with a set file, and accepts every other dialog.

#include "db/ufrmSelectClass.h"
#include "ui/ModalSeam.h"

#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QTreeWidget>

class ChooseClassRunner : public modal::Runner {
public:
    explicit ChooseClassRunner(const QString &className) : m_className(className) {}
    int run(QDialog &d) override
    {
        if (auto *select = dynamic_cast<TfrmSelectClass *>(&d)) {
            const auto items = select->ClassList_ListView->findItems(m_className, Qt::MatchExactly, 0);
            if (!items.isEmpty())
                select->ClassList_ListView->setCurrentItem(items.first());
            select->OkBtn->click();
            return d.result();
        }
        if (auto *files = dynamic_cast<QFileDialog *>(&d)) {
            files->selectFile(saveAs);
            return QDialog::Accepted;
        }
        d.accept();
        return QDialog::Accepted;
    }
    QString saveAs;

private:
    QString m_className;
};
