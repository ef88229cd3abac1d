/*
 * Presents the workbook's active page as a flat Qt table whose size is fixed at construction,
 * asking the page for a cell's text and style on each data() call. Workbook signals drive the
 * model: a workbook reset or a page switch resets it and clears its font cache. Cell, range and
 * page change signals become dataChanged, limited to the active page and to the model's bounds.
 * Edits go to the page inside a CellChangeScope and come back through cellChanged. Fonts are built
 * once per style index in a cache that grows as higher indices appear.
 */
#include "sheetview/SheetGridModel.h"

#include "workbook/Workbook.h"

#include <QBrush>
#include <algorithm>

SheetGridModel::SheetGridModel(Workbook *book, QObject *parent)
    : SheetGridModel(book, Page::MaxCols, Page::MaxRows, parent)
{
}

// The sizes are clamped, so a smaller model can never exceed the sheet and a negative size gives
// an empty table.
SheetGridModel::SheetGridModel(Workbook *book, int cols, int rows, QObject *parent)
    : QAbstractTableModel(parent), m_book(book), m_cols(std::clamp(cols, 0, Page::MaxCols)),
      m_rows(std::clamp(rows, 0, Page::MaxRows))
{
    connect(book, &Workbook::workbookReset, this, &SheetGridModel::reset);
    connect(book, &Workbook::activePageChanged, this, &SheetGridModel::reset);
    connect(book, &Workbook::cellChanged, this, &SheetGridModel::onCellChanged);
    connect(book, &Workbook::pageChanged, this, &SheetGridModel::onPageChanged);
    connect(book, &Workbook::cellsChanged, this, &SheetGridModel::onCellsChanged);
}

Page *SheetGridModel::page() const { return m_book->activePage(); }

int SheetGridModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets no rows because the table is flat; with no active page the view shows
    // nothing.
    return parent.isValid() || !page() ? 0 : m_rows;
}

int SheetGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !page() ? 0 : m_cols;
}

QFont SheetGridModel::fontOf(const CellStyle &style)
{
    QFont f(style.fontName);
    // Heights are in twips, so 240 gives 12 pt; a height of zero or less falls back to 10 pt.
    f.setPointSizeF(style.fontHeight > 0 ? style.fontHeight / 20.0 : 10.0);
    f.setBold(style.bold);
    f.setItalic(style.italic);
    f.setUnderline(style.underline);
    f.setStrikeOut(style.strikeOut);
    return f;
}

const QFont &SheetGridModel::cachedFont(quint32 styleIndex) const
{
    // Example: index 7 on an empty cache resizes both vectors to 8. m_fontBuilt is kept separately
    // because a default QFont cannot be told apart from a built one.
    if (styleIndex >= m_fonts.size()) {
        m_fonts.resize(styleIndex + 1);
        m_fontBuilt.resize(styleIndex + 1, false);
    }
    if (!m_fontBuilt[styleIndex]) {
        m_fonts[styleIndex] = fontOf(m_book->style(styleIndex));
        m_fontBuilt[styleIndex] = true;
    }
    return m_fonts[styleIndex];
}

// Fill maps to left and CenterAcross to centred within the single cell; a vertical Justify is
// drawn centred.
static Qt::Alignment alignmentOf(const CellStyle &style, CellKind kind)
{
    Qt::Alignment h;
    switch (style.hAlign) {
    case HAlign::General:
        // As spreadsheets do: numbers to the right, truth values and errors
        // centred, text to the left.
        h = kind == CellKind::Number                                   ? Qt::AlignRight
            : (kind == CellKind::Boolean || kind == CellKind::Error) ? Qt::AlignHCenter
                                                                       : Qt::AlignLeft;
        break;
    case HAlign::Left:
    case HAlign::Fill:
        h = Qt::AlignLeft;
        break;
    case HAlign::Center:
    case HAlign::CenterAcross:
        h = Qt::AlignHCenter;
        break;
    case HAlign::Right:
        h = Qt::AlignRight;
        break;
    case HAlign::Justify:
        h = Qt::AlignJustify;
        break;
    }
    Qt::Alignment v;
    switch (style.vAlign) {
    case VAlign::Top:
        v = Qt::AlignTop;
        break;
    case VAlign::Center:
    case VAlign::Justify:
        v = Qt::AlignVCenter;
        break;
    case VAlign::Bottom:
        v = Qt::AlignBottom;
        break;
    }
    return h | v;
}

QVariant SheetGridModel::data(const QModelIndex &index, int role) const
{
    const Page *p = page();
    if (!p || !index.isValid())
        return {};
    const std::optional<CellView> cell = p->findCellView(index.column(), index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell ? cell->textString() : QString();
    case Qt::FontRole:
        // Style index 0 yields no font, colour or wrap, so the view's own settings apply.
        if (!cell || cell->style == 0)
            return {};
        return cachedFont(cell->style);
    case Qt::ForegroundRole: {
        if (!cell || cell->style == 0)
            return {};
        const QColor c = m_book->style(cell->style).fontColor;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case Qt::BackgroundRole: {
        if (!cell || cell->style == 0)
            return {};
        const QColor c = m_book->style(cell->style).fillColor;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    case WrapRole:
        return cell && cell->style != 0 && m_book->style(cell->style).wrap;
    case Qt::TextAlignmentRole:
        // Alignment is given even for cells with no content, using style 0 and CellKind::Empty,
        // which General maps to the left.
        return QVariant::fromValue(alignmentOf(cell ? m_book->style(cell->style) : m_book->style(0),
                                               cell ? cell->kind : CellKind::Empty));
    default:
        return {};
    }
}

bool SheetGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Page *p = page();
    if (!p || !index.isValid() || role != Qt::EditRole)
        return false;
    // The page reports the change back through cellChanged.
    const CellChangeScope step(*m_book, tr("Edit cell"));
    // No dataChanged is emitted here; the refresh arrives when the page signals cellChanged.
    p->setCellText(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags SheetGridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
}

QVariant SheetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_cols ? Page::columnName(section) : QVariant();
    return section >= 0 && section < m_rows ? QString::number(section + 1) : QVariant();
}

void SheetGridModel::reset()
{
    beginResetModel();
    // The cache is cleared because its style indices refer to the previous workbook or page.
    m_fonts.clear();
    m_fontBuilt.clear();
    endResetModel();
}

void SheetGridModel::onCellChanged(int pageIndex, int col, int row)
{
    const Page *p = page();
    // Changes on other pages, or outside a smaller model's bounds, are ignored, since index()
    // would not give a valid cell for them.
    if (!p || pageIndex != m_book->activePageIndex() || col < 0 || row < 0 || col >= m_cols
        || row >= m_rows)
        return;
    const QModelIndex i = index(row, col);
    emit dataChanged(i, i);
}

void SheetGridModel::onPageChanged(int pageIndex)
{
    if (!page() || pageIndex != m_book->activePageIndex())
        return;
    // Refreshes every cell of the model at once.
    emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
}

void SheetGridModel::onCellsChanged(int pageIndex, const QRect &area)
{
    // The area is clipped to the model. Example: the area (10,5) sized 100x100 in a 20x20 model
    // covers columns 10 to 19 and rows 5 to 19.
    const QRect in = area & QRect(0, 0, m_cols, m_rows);
    if (!page() || pageIndex != m_book->activePageIndex() || in.isEmpty())
        return;
    emit dataChanged(index(in.top(), in.left()), index(in.bottom(), in.right()));
}
