#pragma once
// The workbook the grid shows and every tool and import reads and writes.
// Pages hold cells sparsely (a sorted run of cells per used row), so a page
// of 1,048,576 rows x 16,384 columns costs only what is filled in. A stored cell is
// 12 bytes; its text (and a number's value) lives in the page's text store,
// one byte per character where the text allows.

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QAnyStringView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "common/KException.h"

class Workbook;
class CellHistory;

// A workbook being filled would hold more than its limit allows
// (Workbook::limitHeld).
class HeldLimitExceeded : public KException {
public:
    explicit HeldLimitExceeded(qint64 limit)
        : KException(QStringLiteral("The workbook would take more than %1 MB of memory").arg(limit >> 20),
                     QStringLiteral("EOutOfMemory")),
          m_limit(limit)
    {
    }
    qint64 limit() const { return m_limit; }

private:
    qint64 m_limit;
};

enum class HAlign : quint8 { General, Left, Center, Right, Fill, Justify, CenterAcross };
enum class VAlign : quint8 { Top, Center, Bottom, Justify };

// Everything a cell shows besides its text. An invalid colour means
// "automatic" (font) or "no fill" (background).
struct CellStyle {
    QString fontName = QStringLiteral("Arial");
    int fontHeight = 200; // twips (1/20 point)
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    QColor fontColor;
    QColor fillColor;
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    QString numberFormat = QStringLiteral("General");

    bool operator==(const CellStyle &o) const;
    bool operator!=(const CellStyle &o) const { return !(*this == o); }
};
size_t qHash(const CellStyle &s, size_t seed = 0);

// Colour `index` (0-based) of the standard 56-colour spreadsheet palette:
// 0 black, 1 white, 2 red, 3 bright green, ...
QColor standardPaletteColor(int index);

// The file formats a workbook is read from; only .xls and .xlsx are written.
enum class FileFormat : quint8 { Xls, Xlsx, Ods };

enum class CellKind : quint8 { Empty, Text, Number, Boolean, Error };

// One cell as a value. A number keeps its value so that an unchanged number
// is written back as a number; its text is what the user sees.
struct Cell {
    QString text;
    double number = 0;
    quint32 style = 0; // index into the workbook's style table; 0 is the default
    quint16 col = 0;
    CellKind kind = CellKind::Empty;
};

// A stored cell seen in place, without copying its text; valid until the
// page changes.
struct CellView {
    int col = 0;
    CellKind kind = CellKind::Empty;
    quint32 style = 0;
    double number = 0;
    QAnyStringView text; // Latin-1 or UTF-16
    QString textString() const { return text.toString(); }
};

namespace detail {
// Texts of one page in large blocks. An entry is its length in characters
// (one byte for a short Latin-1 text), a number's value when it has one,
// then the characters (Latin-1 when every character fits, else UTF-16). A
// number whose text is its plain decimal form ("42", "-0.25") and reads back
// as exactly that value is not stored twice: its value is read from its text.
// A reference counts 2-byte units, so 32 bits reach 8 GB. Replaced texts are
// garbage until the page compacts its store.
class TextStore {
public:
    static constexpr quint8 Wide = 0x01;
    static constexpr quint8 HasNumber = 0x02;
    static constexpr quint8 NumberInText = 0x04; // with HasNumber: no value stored

    // Returns the entry's reference (never 0) and sets `flags`.
    quint32 add(QAnyStringView text, const double *number, quint8 &flags);
    QAnyStringView text(quint32 ref, quint8 flags) const;
    double number(quint32 ref, quint8 flags) const;
    // Bytes the entry takes, for the garbage count.
    size_t entrySize(quint32 ref, quint8 flags) const;
    size_t usedBytes() const { return m_used; }
    void clear();
    void swap(TextStore &o);

private:
    quint32 add(const char *latin1, const char16_t *utf16, qsizetype size, const double *number, quint8 &flags);
    const char *at(quint32 ref) const;
    // Where the entry's length ends, and the length.
    const char *header(quint32 ref, qsizetype &len) const;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    // Start of every BlockSize-wide range of the reference space; a large
    // entry's block covers several.
    std::vector<const char *> m_ranges;
    size_t m_fill = 0;  // bytes used in the last range
    size_t m_room = 0;  // bytes the last block has from the last range on
    size_t m_used = 0;  // bytes used in all blocks
};
} // namespace detail

class Page;

// A handle to one cell of a page; stays usable while the page exists.
class CellHandle {
public:
    CellHandle() = default;
    CellHandle(Page *page, int col, int row) : m_page(page), m_col(col), m_row(row) {}
    bool isValid() const { return m_page != nullptr; }
    int col() const { return m_col; }
    int row() const { return m_row; }
    Page *page() const { return m_page; }
    QString text() const;
    void setText(const QString &text) const;
    CellStyle style() const;
    void setStyle(const CellStyle &style) const;

private:
    Page *m_page = nullptr;
    int m_col = 0;
    int m_row = 0;
};

class Page {
public:
    // As large as .xlsx and .ods sheets go; an .xls sheet holds less
    // (XlsRows x XlsCols), which saving as .xls checks.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxCols = 16384;
    static constexpr int XlsRows = 65536;
    static constexpr int XlsCols = 256;
    static constexpr int DefaultColumnWidth = 64; // pixels
    static constexpr int DefaultRowHeight = 17;   // pixels
    // A column and a cell as spreadsheets name them: "A" … "XFD", "B7".
    static QString columnName(int col);
    static QString cellName(int col, int row);

    Page(Workbook *book, int index, QString caption);
    Page(const Page &) = delete;
    Page &operator=(const Page &) = delete;

    Workbook *workbook() const { return m_book; }
    int index() const { return m_index; }

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    QPoint activeCell() const { return m_activeCell; }
    // Clamped to the page's range.
    void setActiveCell(int col, int row);
    void setActiveCell(QPoint p) { setActiveCell(p.x(), p.y()); }

    // Columns 0..columnCount()-1 and rows 0..rowCount()-1 hold every cell
    // with a non-empty text.
    int columnCount() const;
    int rowCount() const;

    CellHandle cell(int col, int row) { return CellHandle(this, col, row); }

    // Outside the page's range reads as empty; writing there throws.
    QString cellText(int col, int row) const;
    // The same copied into `buffer`, which keeps its room from call to call
    // (a walk over many cells allocates nothing per cell); a view of it.
    QStringView cellTextInto(int col, int row, QString &buffer) const;
    // A new text makes the cell a text cell; writing the text it already
    // shows keeps its value (an unchanged number stays a number).
    void setCellText(int col, int row, const QString &text) { setCellText(col, row, QStringView(text)); }
    // The same from any characters the caller holds (never a view into this
    // page's own texts).
    void setCellText(int col, int row, QStringView text);
    CellStyle cellStyle(int col, int row) const;
    void setCellStyle(int col, int row, const CellStyle &style);

    // Typed access for the codec and tools that care about values.
    CellKind cellKind(int col, int row) const;
    std::optional<double> cellNumber(int col, int row) const;
    // Stores a number with the text it shows (formatted by the caller).
    void setCellNumber(int col, int row, double value, const QString &shown);
    // Raw access: nothing when no cell is stored there.
    std::optional<Cell> findCell(int col, int row) const;
    std::optional<CellView> findCellView(int col, int row) const;
    // Stores a complete cell (style index of this page's workbook). Used by
    // the readers; cells of a row are fastest when put in column order.
    void putCell(int row, const Cell &cell);
    // The same without building a Cell: a text (or empty, or a boolean or
    // error shown as text) or a number with the text it shows.
    void putText(int row, int col, CellKind kind, quint32 style, QAnyStringView text);
    void putNumber(int row, int col, double value, quint32 style, QStringView shown);
    // A text that many cells repeat (a shared string of a file, a repeated
    // cell): cells put with the same `key` hold the same text (and number,
    // for a number cell) and share its storage until squeeze().
    void putSharedText(int row, int col, CellKind kind, quint32 style, quint32 key, QAnyStringView text,
                       const double *number = nullptr);
    // Gives back memory kept in reserve while cells were being added.
    void squeeze();
    // Bytes the cells of this page take (cells and text store).
    size_t memoryUsed() const;
    // Puts back a state seen with findCellView (nullopt: no cell there), for
    // undo and redo. Not recorded as a change.
    void restoreCell(int col, int row, const std::optional<CellView> &state);

    // Pixels; a column or row never set has the page default.
    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);
    int rowHeight(int row) const;
    void setRowHeight(int row, int height);
    int defaultColumnWidth() const { return m_defaultColWidth; }
    void setDefaultColumnWidth(int width) { m_defaultColWidth = width; }
    int defaultRowHeight() const { return m_defaultRowHeight; }
    void setDefaultRowHeight(int height) { m_defaultRowHeight = height; }
    const QHash<int, int> &columnWidths() const { return m_colWidths; }
    const QHash<int, int> &rowHeights() const { return m_rowHeights; }

    // Merged ranges (QRect in column/row units, both ends inclusive).
    const QList<QRect> &mergedRanges() const { return m_merges; }
    void addMergedRange(const QRect &r);
    void clearMergedRanges();

    // Visits every stored cell in row, then column order.
    template <class F>
    void forEachCell(F &&f) const
    {
        for (int r = 0; r < int(m_rows.size()); ++r)
            for (const Slot &s : m_rows[size_t(r)])
                f(r, toCell(s));
    }
    // The same without copying texts: f(int row, const CellView &cell).
    template <class F>
    void forEachCellView(F &&f) const
    {
        for (int r = 0; r < int(m_rows.size()); ++r)
            for (const Slot &s : m_rows[size_t(r)])
                f(r, toView(s));
    }
    // The stored cells inside `area` (column/row units), in row, then column
    // order; costs its rows and the cells found, not its width.
    template <class F>
    void forEachCellViewIn(const QRect &area, F &&f) const
    {
        const QRect in = area.normalized();
        for (int r = std::max(0, in.top()); r <= in.bottom() && r < int(m_rows.size()); ++r) {
            const auto &cells = m_rows[size_t(r)];
            auto it = std::lower_bound(cells.begin(), cells.end(), in.left(),
                                       [](const Slot &s, int col) { return int(s.col) < col; });
            for (; it != cells.end() && int(it->col) <= in.right(); ++it)
                f(r, toView(*it));
        }
    }

private:
    friend class Workbook;
    struct Slot {
        quint32 ref = 0; // text store entry; 0 when the cell has no text or number
        quint32 style = 0;
        quint16 col = 0;
        CellKind kind = CellKind::Empty;
        quint8 flags = 0; // TextStore flags of the entry, and HasText
        // The cell shows a non-empty text (a number may be stored with none).
        static constexpr quint8 HasText = 0x80;
        bool hasText() const { return flags & HasText; }
    };
    static_assert(sizeof(Slot) == 12);
    static_assert(MaxCols <= 65536, "a column must fit in 16 bits");
    static_assert((Slot::HasText
                   & (detail::TextStore::Wide | detail::TextStore::HasNumber | detail::TextStore::NumberInText))
                  == 0);

    Cell toCell(const Slot &s) const;
    CellView toView(const Slot &s) const;
    const Slot *findSlot(int col, int row) const;
    Slot *findSlotMutable(int col, int row);
    Slot &slotRef(int col, int row); // creates
    // Replaces the slot's text (and number); `number` null for a text.
    void setSlotContent(Slot &s, QAnyStringView text, const double *number);
    void dropContent(Slot &s);
    void compactIfWasteful();
    Slot &appendSlot(int row, int col); // at the end of its row when it can
    void removeIfBare(int col, int row);
    void noteContent(int col, int row);
    void recount() const;
    void checkRange(int col, int row) const;
    void emitCell(int col, int row);
    // Counts bytes this page took towards its workbook's limit.
    void held(size_t bytes);

    Workbook *m_book;
    int m_index;
    QString m_caption;
    QPoint m_activeCell{0, 0};
    std::vector<std::vector<Slot>> m_rows; // by row; each sorted by column
    detail::TextStore m_texts;
    size_t m_garbage = 0; // bytes of replaced texts in m_texts
    int m_lastPutRow = -1;
    std::vector<quint32> m_sharedRefs; // by putSharedText key; 0 when not stored yet
    std::vector<quint8> m_sharedFlags;
    bool m_sharesTexts = false; // cells put with putSharedText may share entries
    mutable int m_rowCount = 0;
    mutable int m_colCount = 0;
    mutable bool m_countsDirty = false;
    QHash<int, int> m_colWidths;
    QHash<int, int> m_rowHeights;
    int m_defaultColWidth = DefaultColumnWidth;
    int m_defaultRowHeight = DefaultRowHeight;
    QList<QRect> m_merges;
};

class Workbook : public QObject {
    Q_OBJECT
public:
    explicit Workbook(QObject *parent = nullptr);
    ~Workbook() override;

    // Replaces the whole workbook by the file (.xls, .xlsx or .ods, told by
    // its content); on failure throws XlsError and leaves the workbook as it was.
    // This and saveToFile are built with the formats (formats/WorkbookFile.cpp).
    void loadFromFile(const QString &path);
    // Writes the workbook as .xlsx when the name ends so, otherwise as .xls;
    // a failed save leaves an existing file whole.
    void saveToFile(const QString &path) const;
    // The format of the file loaded last (.xls for a new workbook).
    FileFormat fileFormat() const { return m_fileFormat; }
    // The file the workbook was read from or saved to last; empty for a new
    // workbook or a built pattern.
    QString filePath() const { return m_filePath; }
    // After a successful save to `path`: the workbook is that file, and what
    // it holds now counts as saved.
    void setSaved(const QString &path);
    // True while the workbook holds changes that are not in the file: cells
    // (edits, tools, undo and redo; the history's changed() tells when it may
    // flip) and what markModified noted (modifiedChanged()).
    bool isModified() const;
    // A change the cell history does not hold: a column width or row height,
    // or a workbook built rather than read. Unsaved until setSaved, a load or
    // clearAll.
    void markModified();
    // What the last load changed to fit the workbook (texts cut to what a
    // cell holds), one line each naming the page and cell; empty when the
    // file was read as it is.
    const QStringList &loadWarnings() const { return m_loadWarnings; }
    void addLoadWarning(const QString &warning) { m_loadWarnings.append(warning); }

    // Every page's caption, in page order.
    QStringList pageCaptions() const;
    int pageCount() const { return int(m_pages.size()); }
    Page &page(int i) { return *m_pages.at(size_t(i)); }
    const Page &page(int i) const { return *m_pages.at(size_t(i)); }

    int activePageIndex() const { return m_activePage; }
    // An index out of range, or the one already active, does nothing.
    void setActivePageIndex(int i);
    // nullptr while the workbook has no page.
    Page *activePage() { return m_pages.empty() ? nullptr : m_pages[size_t(m_activePage)].get(); }
    const Page *activePage() const { return m_pages.empty() ? nullptr : m_pages[size_t(m_activePage)].get(); }
    // (0, 0) while there is no page.
    QPoint activeCell() const;

    void clearAll();
    Page &addPage(const QString &caption);

    // While a reader fills the workbook: the bytes its pages (cells, texts)
    // and the reader's own tables may take, so that a small file cannot make
    // the program hold more than a real workbook needs; 0 lifts the limit.
    // The call that would pass it throws HeldLimitExceeded.
    void limitHeld(qint64 bytes)
    {
        m_heldLimit = bytes;
        m_held = 0;
    }
    qint64 heldBytes() const { return m_held; }
    // Bytes a reader holds for this workbook beside its pages.
    void chargeHeld(qint64 bytes)
    {
        m_held += bytes;
        if (m_heldLimit > 0 && m_held > m_heldLimit)
            throw HeldLimitExceeded(m_heldLimit);
    }

    // Style table shared by all pages; index 0 is the default style.
    const CellStyle &style(quint32 index) const;
    quint32 styleIndex(const CellStyle &style);
    int styleCount() const { return int(m_styles.size()); }

    // Dates count from 1904 rather than 1900 (as in files from old Macs);
    // kept so that date cells show the same dates after saving.
    bool date1904() const { return m_date1904; }
    void setDate1904(bool on) { m_date1904 = on; }

    // Takes over the content of `other` (pages, styles, active page).
    // Like clearAll, it starts a new history.
    void replaceWith(Workbook &other);

    // Cell changes made between begin and end (scopes nest; the outermost
    // counts) are one step of the history and one notification: one
    // cellChanged when a single cell changed, otherwise one cellsChanged per
    // page. Text and number writes outside a scope are not recorded. A
    // non-empty `mergeKey` lets consecutive one-cell steps of the same cell
    // with the same key become one step (typing into a cell).
    void beginCellChanges(const QString &label, const QString &mergeKey = QString());
    void endCellChanges();
    // Ends the open scopes and puts back every cell they changed.
    void abandonCellChanges();
    bool inCellChanges() const { return m_changeDepth > 0; }
    // Undo and redo over the recorded steps.
    CellHistory &history() { return *m_history; }

signals:
    void cellChanged(int page, int col, int row);
    // Many cells of one page changed at once (a tool run, an undo): one
    // signal for the block of columns and rows that holds them all.
    void cellsChanged(int page, const QRect &area);
    void columnWidthChanged(int page, int col);
    void rowHeightChanged(int page, int row);
    // Captions, merged ranges or many cells of one page changed.
    void pageChanged(int page);
    // Pages were replaced, added or removed.
    void workbookReset();
    // markModified or a save or load changed what isModified says.
    void modifiedChanged();
    void activePageChanged(int page);
    void activeCellChanged(int page, int col, int row);

private:
    friend class Page;
    friend class CellHistory;
    // Called by pages before a recorded cell changes (with the cell as it
    // is stored there, null when none is), and after any change.
    void noteBefore(const Page &page, int col, int row, const Page::Slot *stored);
    void noteChanged(int page, int col, int row);
    void flushChangedAreas();

    std::vector<std::unique_ptr<Page>> m_pages;
    int m_activePage = 0;
    bool m_date1904 = false;
    FileFormat m_fileFormat = FileFormat::Xls;
    QString m_filePath;
    bool m_modifiedOutsideHistory = false;
    void setModifiedOutsideHistory(bool on);
    QStringList m_loadWarnings;
    qint64 m_heldLimit = 0;
    qint64 m_held = 0;
    std::vector<CellStyle> m_styles;
    QHash<CellStyle, quint32> m_styleIndex;

    std::unique_ptr<CellHistory> m_history;
    int m_changeDepth = 0;
    // Bounds of the cells changed in the open scope, per page.
    QHash<int, QRect> m_changedAreas;
    // The entry of m_changedAreas noted last, while no other was added.
    int m_lastAreaPage = -1;
    QRect *m_lastArea = nullptr;
};

// Opens a scope of cell changes for its lifetime; when it ends by an
// exception, the changes made inside are put back.
class CellChangeScope {
public:
    CellChangeScope(Workbook &book, const QString &label, const QString &mergeKey = QString());
    ~CellChangeScope();
    CellChangeScope(const CellChangeScope &) = delete;
    CellChangeScope &operator=(const CellChangeScope &) = delete;

private:
    Workbook &m_book;
    int m_exceptions;
};
