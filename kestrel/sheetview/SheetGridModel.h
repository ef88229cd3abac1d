#pragma once
// The grid's view of the workbook: the active page as a table of the full
// sheet size (1,048,576 rows x 16,384 columns). Cells are read from the page on
// demand; nothing is kept per cell.

#include <QAbstractTableModel>
#include <QFont>
#include <QRect>
#include <vector>

class Workbook;
class Page;
struct CellStyle;

class SheetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for a cell whose style wraps its text within the column width.
    static constexpr int WrapRole = Qt::UserRole + 1;

    explicit SheetGridModel(Workbook *book, QObject *parent = nullptr);
    // A model showing only the first `cols` x `rows` of the sheet, for a
    // check that walks every cell.
    SheetGridModel(Workbook *book, int cols, int rows, QObject *parent = nullptr);

    Workbook *workbook() const { return m_book; }
    // The page shown; nullptr while the workbook has no page.
    Page *page() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The font a cell style asks for (its height is in twips).
    static QFont fontOf(const CellStyle &style);

private:
    void reset();
    void onCellChanged(int page, int col, int row);
    void onPageChanged(int page);
    void onCellsChanged(int page, const QRect &area);
    const QFont &cachedFont(quint32 styleIndex) const;

    Workbook *m_book;
    int m_cols;
    int m_rows;
    // One font per style index, built on first use; the style table only
    // grows until the workbook is replaced, which resets the cache.
    mutable std::vector<QFont> m_fonts;
    mutable std::vector<bool> m_fontBuilt;
};
