/*
 * Reads a pasted or opened table text back under the pin assignment that m_pinOut returns when
 * called. Every change of the memo, whether typed, pasted or set through SetTableText, runs
 * Decode. Decode parses the text, converts the entries with ReadBackRows and refills the
 * three-column table. Each row keeps its segment byte in the Index cell, and selecting a row sends
 * that byte out through segmentsChosen.
 */
#include "lumora/ufrmReadTable.h"

#include "lumora/TableReadBack.h"
#include "ui/ModalSeam.h"

#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumora {

namespace {

// A source file larger than this is no code table.
constexpr qint64 kMaxTableFileSize = 1024 * 1024;

} // namespace

TfrmReadTable::TfrmReadTable(std::function<PinOut()> pinOut, QWidget *parent)
    : QWidget(parent, Qt::Window), m_pinOut(std::move(pinOut))
{
    setObjectName(QStringLiteral("frmReadTable"));
    setWindowTitle(QStringLiteral("Read table"));

    auto *top = new QHBoxLayout;
    auto *hint = new QLabel(QStringLiteral("Paste a C or Pascal code table here, or open a source file:"), this);
    hint->setWordWrap(true);
    top->addWidget(hint, 1);
    OpenFile_Button = new QPushButton(QStringLiteral("Open..."), this);
    OpenFile_Button->setObjectName(QStringLiteral("OpenFile_Button"));
    top->addWidget(OpenFile_Button);
    connect(OpenFile_Button, &QPushButton::clicked, this, [this] { OpenFile_ButtonClick(); });

    Table_Memo = new QPlainTextEdit(this);
    Table_Memo->setObjectName(QStringLiteral("Table_Memo"));
    Table_Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Table_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Decoding on every text change keeps the rows in step with the memo. SetTableText depends on
    // this too.
    connect(Table_Memo, &QPlainTextEdit::textChanged, this, [this] { Decode(); });

    Status_Label = new QLabel(this);
    Status_Label->setObjectName(QStringLiteral("Status_Label"));
    Status_Label->setWordWrap(true);

    Rows_Table = new QTableWidget(0, 3, this);
    Rows_Table->setObjectName(QStringLiteral("Rows_Table"));
    Rows_Table->setHorizontalHeaderLabels({QStringLiteral("Index"), QStringLiteral("Code"), QStringLiteral("Symbol")});
    Rows_Table->verticalHeader()->hide();
    Rows_Table->horizontalHeader()->setStretchLastSection(true);
    Rows_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Rows_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Rows_Table->setSelectionMode(QAbstractItemView::SingleSelection);
    // Arrow keys step through the entries as clicks do.
    connect(Rows_Table, &QTableWidget::itemSelectionChanged, this, [this] { RowChosen(); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Table_Memo, 2);
    layout->addWidget(Status_Label);
    layout->addWidget(Rows_Table, 3);
    resize(420, 480);
    // Runs last because it needs m_pinOut and every widget. With the memo still empty, the status
    // reads "No table yet."
    Decode();
}

void TfrmReadTable::SetTableText(const QString &text) { Table_Memo->setPlainText(text); }

void TfrmReadTable::Decode()
{
    // Emptied first, so every early return below leaves no stale rows under the new status.
    Rows_Table->setRowCount(0);
    const QString text = Table_Memo->toPlainText();
    if (text.trimmed().isEmpty()) {
        Status_Label->setText(QStringLiteral("No table yet."));
        return;
    }
    const ParsedTable table = ParseCodeTable(text);
    // A parse error is reported before the assignment is checked, so an unreadable text is named
    // as such even under an unusable assignment.
    if (!table.error.isEmpty()) {
        Status_Label->setText(table.error);
        return;
    }
    // The assignment is fetched now rather than kept, so a call from the main window after a
    // change decodes under the new settings.
    const std::optional<QList<ReadBackRow>> rows = ReadBackRows(m_pinOut(), table.entries);
    if (!rows) {
        Status_Label->setText(QStringLiteral("The pin assignment is not usable: two pins drive the same segment."));
        return;
    }
    Status_Label->setText(QStringLiteral("%1 entries, read with the current pin assignment.").arg(rows->size()));
    // The row count is set before filling, and each entry lands on the row of its own index: two
    // entries fill rows 0 and 1.
    Rows_Table->setRowCount(int(rows->size()));
    for (const ReadBackRow &r : *rows) {
        auto *index = new QTableWidgetItem(QString::number(r.index));
        // The segment byte rides on the Index cell, so RowChosen can send it without decoding
        // again.
        index->setData(Qt::UserRole, int(r.segments));
        Rows_Table->setItem(r.index, 0, index);
        Rows_Table->setItem(r.index, 1, new QTableWidgetItem(r.code));
        Rows_Table->setItem(r.index, 2, new QTableWidgetItem(r.symbol));
    }
    Rows_Table->resizeColumnsToContents();
}

void TfrmReadTable::RowChosen()
{
    const QList<QTableWidgetItem *> chosen = Rows_Table->selectedItems();
    if (chosen.isEmpty())
        return;
    // Any selected cell leads back to the Index cell of its row, where the byte is stored.
    const QTableWidgetItem *index = Rows_Table->item(chosen.first()->row(), 0);
    if (index)
        emit segmentsChosen(quint8(index->data(Qt::UserRole).toInt()));
}

void TfrmReadTable::OpenFile_ButtonClick()
{
    QFileDialog dialog(this, QStringLiteral("Open code table"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("C or Pascal source (*.c *.h *.pas *.inc *.txt)"),
                           QStringLiteral("All Files (*)")});
    const QString path = modal::chooseFile(dialog, false);
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        modal::error(this, QStringLiteral("Error"), QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString()));
        return;
    }
    // Checked after opening, from the size QFile reports. A file over 1024 * 1024 bytes is refused
    // before anything is read.
    if (f.size() > kMaxTableFileSize) {
        modal::error(this, QStringLiteral("Error"),
                     QStringLiteral("\"%1\" is larger than 1 MB, so it is no code table.").arg(path));
        return;
    }
    const QByteArray bytes = f.readAll();
    // Source files are UTF-8 or an 8-bit code page; the entries are ASCII either way.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // Bytes that are not valid UTF-8 are read again as Latin-1, which accepts every byte.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);
    // Replaces any text already in the memo, and that change runs Decode.
    SetTableText(text);
}

} // namespace lumora
