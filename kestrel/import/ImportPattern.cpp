/*
 * Builds the empty import sheet of one class from the catalogue. It reads the class name, clears
 * the workbook and makes one page named after the class. Row 0 gets five fixed captions and row 1
 * a note under each. Then each base parameter of the class that has a UPID gets one caption
 * column, from column 5 on. All reads run in the session's main transaction, which is committed on
 * success and rolled back when a call throws; the error is then shown through `boxes`.
 */
#include "import/ImportPattern.h"

#include "workbook/Workbook.h"

namespace {

// The bold, centred style of row 0. The parameter columns reuse it with only the font colour
// changed.
CellStyle captionStyle()
{
    CellStyle s;
    s.bold = true;
    s.hAlign = HAlign::Center;
    s.vAlign = VAlign::Center;
    s.fillColor = standardPaletteColor(3);
    return s;
}

CellStyle noteStyle()
{
    CellStyle s;
    s.fontColor = standardPaletteColor(2);
    s.hAlign = HAlign::Left;
    s.vAlign = VAlign::Center;
    s.fillColor = standardPaletteColor(1);
    return s;
}

// Every cell of the pattern is written as text and style together.
void putCell(Page &page, int col, int row, const QString &text, const CellStyle &style)
{
    page.setCellText(col, row, text);
    page.setCellStyle(col, row, style);
}

} // namespace

void BuildPatternSheet(CatalogueSession &db, Workbook &book, ErrorBoxes *boxes, std::uint32_t ClassDBId,
                       std::uint32_t ClassId)
{
    if (!db.connected())
        return;
    fb::Transaction &tr = db.MainIBTransaction;
    fb::Query &q = db.MainIBQuery;
    try {
        tr.start();
        q.close();
        q.setSql(QStringLiteral("SELECT FIRST 1 SKIP 0 S_NAME FROM T_CLASS WHERE DBID = :VAR_DBID AND ID = :VAR_ID;"));
        q.paramByName("VAR_DBID").setInteger(ClassDBId);
        q.paramByName("VAR_ID").setInteger(ClassId);
        q.open();
        // A class that is not found ends the run here, before clearAll, so the workbook keeps its
        // pages.
        if (q.eof()) {
            q.close();
            tr.commit();
            return;
        }
        const QString className = q.fieldByName("S_NAME").asString();
        q.close();

        // The old pages go only once the class is known to exist.
        book.clearAll();
        Page &page = book.addPage(className);
        book.setActivePageIndex(page.index());
        const int widths[5] = {240, 100, 240, 100, 180};
        for (int c = 0; c < 5; ++c)
            page.setColumnWidth(c, widths[c]);
        page.setRowHeight(0, 30);
        static const char *const captions[5] = {"NAME", "MARKING", "DESCRIPTION", "CASE", "MAKER"};
        static const char *const notes[5] = {"Element types...", "Element marking...", "Element descriptions...",
                                             "Case types...", "Maker names..."};
        const CellStyle caption = captionStyle();
        const CellStyle note = noteStyle();
        for (int c = 0; c < 5; ++c) {
            putCell(page, c, 0, QString::fromLatin1(captions[c]), caption);
            putCell(page, c, 1, QString::fromLatin1(notes[c]), note);
        }

        // Only parameters with a UPID become columns. The LEFT JOIN keeps a parameter without a
        // unit, whose unit fields then read as null.
        q.setSql(QStringLiteral(
            "SELECT TBP.DBID, TBP.ID, TBP.S_NAME, TBP.S_DESCRIPTION, TBP.V_SELVALTYPE, TBP.UPID, TU.S_PREFIX AS "
            "UNITPREFIX, TU.S_NAME AS UNITNAME FROM T_BASE_PARAM TBP LEFT JOIN T_UNIT TU ON TBP.UNITDBID = TU.DBID "
            "AND TBP.UNITID = TU.ID WHERE (TBP.UPID IS NOT NULL) AND TBP.CLASSDBID = :VAR_CLASSDBID AND "
            "TBP.CLASSID = :VAR_CLASSID;"));
        q.paramByName("VAR_CLASSDBID").setInteger(ClassDBId);
        q.paramByName("VAR_CLASSID").setInteger(ClassId);
        q.open();
        CellStyle header = captionStyle();
        header.fontColor = standardPaletteColor(2);
        const QString sep = QStringLiteral("|");
        // One column per parameter row, from column 5 up to Page::MaxCols; parameters past the
        // last column get none.
        for (int c = 5; !q.eof() && c < Page::MaxCols; ++c, q.next()) {
            page.setColumnWidth(c, 180);
            // The unit's name, or its prefix when the unit has no name.
            const QString unit = !q.fieldByName("UNITNAME").isNull() ? q.fieldByName("UNITNAME").asString()
                                                                     : q.fieldByName("UNITPREFIX").asString();
            const std::int64_t sel = q.fieldByName("V_SELVALTYPE").asInteger();
            // The caption joins UPID, name, unit, description and V_SELVALTYPE with "|". A
            // positive V_SELVALTYPE adds one letter: 4 gives "S", 5 gives "B", any other positive
            // value "F". For example, 4 ends the caption in "|4|S".
            QString text = q.fieldByName("UPID").asString() + sep + q.fieldByName("S_NAME").asString() + sep + unit +
                           sep + q.fieldByName("S_DESCRIPTION").asString() + sep + QString::number(sel);
            if (sel > 0)
                text += sep + (sel == 4 ? QStringLiteral("S") : sel == 5 ? QStringLiteral("B") : QStringLiteral("F"));
            putCell(page, c, 0, text, header);
            putCell(page, c, 1, QStringLiteral("Values..."), note);
        }
        q.close();
        tr.commit();
        // A built pattern is in no file yet.
        book.markModified();
    } catch (const std::exception &e) {
        // Any std::exception ends the build. Pages written before it stay in the workbook.
        tr.rollback();
        showFailure(boxes, e);
    }
}
