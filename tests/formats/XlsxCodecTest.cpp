// .xlsx and .ods: files from LibreOffice and Gnumeric read as their .xls
// twins, our .xlsx read back whole, and damaged or hostile packages refused
// with a clear message or read to a bounded result.
#include "support/QtPrinters.h"
#include "formats/OdsReader.h"
#include "workbook/SheetNames.h"
#include "workbook/Workbook.h"
#include "formats/WorkbookFile.h"
#include "formats/XlsError.h"
#include "formats/XlsJson.h"
#include "formats/XlsWriter.h"
#include "formats/XlsxReader.h"
#include "formats/XlsxWriter.h"
#include "formats/ZipXml.h"

#include <QFile>
#include <QJsonDocument>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <functional>
#include <ctime>
#include <gtest/gtest.h>
#include <map>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>
#include <zip.h>

namespace {

// Builds the path of a test file under the directory named by KL_TEST_DATA.
QString data(const QString &name) { return qEnvironmentVariable("KL_TEST_DATA") + u'/' + name; }

// For each test, this fixture base sets the default QLocale to C and puts the system locale back
// afterwards. Anything that formats through the default locale then gives the same text on every
// machine.
class C_Locale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// ---- fixtures written by other programs ----

struct Twin {
    // file is read from the xlsx/ test directory and compared with twin, the .xls of the same
    // content in that directory.
    const char *file;
    const char *twin;
    bool activePage; // headless LibreOffice writes no view settings into .ods
    std::map<QString, QString> differs; // "page:ref" -> text the file itself holds
};

// LibreOffice's .ods keeps a boolean that came from an .xls as the formula
// =TRUE() with the number 1 as its last result; its .xls writer turns the
// same cell back into TRUE.
const Twin kTwins[] = {
    {"lo_types.xlsx", "lo_types.xls", true, {}},
    {"lo_types.ods", "lo_types.xls", false, {{"0:D2", "1"}, {"0:D3", "0"}}},
    {"gnumeric_types.xlsx", "gnumeric_types.xls", true, {}},
    {"gnumeric_types.ods", "gnumeric_types.xls", true, {}},
    {"lo_ours.xlsx", "lo_ours.xls", true, {}},
    {"lo_ours.ods", "lo_ours.xls", false, {}},
    {"gnumeric_ours.xlsx", "gnumeric_ours.xls", true, {}},
    {"gnumeric_ours.ods", "gnumeric_ours.xls", true, {}},
};

// Collects every cell with non-empty text across all pages, keyed by page index, a colon and the
// cell reference, as in the 0:D2 keys of kTwins. Cells that carry only a style are left out, so
// the twins compare by content.
std::map<QString, Cell> cellsOf(const Workbook &b)
{
    std::map<QString, Cell> out;
    for (int i = 0; i < b.pageCount(); ++i)
        b.page(i).forEachCell([&](int row, const Cell &c) {
            if (!c.text.isEmpty())
                out[QString::number(i) + u':' + XlsJson::cellRef(c.col, row)] = c;
        });
    return out;
}

class TwinFixtures : public C_Locale {};

TEST_F(TwinFixtures, ReadCellForCellAsTheirXlsTwins)
{
    for (const Twin &t : kTwins) {
        SCOPED_TRACE(t.file);
        Workbook book, twin;
        ASSERT_NO_THROW(book.loadFromFile(data(QStringLiteral("xlsx/") + t.file)));
        ASSERT_NO_THROW(twin.loadFromFile(data(QStringLiteral("xlsx/") + t.twin)));
        // The detected format must follow the file's extension.
        EXPECT_EQ(book.fileFormat(), QString(t.file).endsWith(".ods") ? FileFormat::Ods : FileFormat::Xlsx);
        ASSERT_EQ(book.pageCount(), twin.pageCount());
        // The active page is compared only where the file keeps view settings, as flagged in
        // kTwins.
        if (t.activePage) {
            EXPECT_EQ(book.activePageIndex(), twin.activePageIndex());
        }
        for (int i = 0; i < book.pageCount(); ++i) {
            EXPECT_EQ(book.page(i).caption(), twin.page(i).caption());
            EXPECT_EQ(book.page(i).mergedRanges(), twin.page(i).mergedRanges()) << "page " << i;
        }
        const auto mine = cellsOf(book), theirs = cellsOf(twin);
        // More than ten cells are required, so two nearly empty reads cannot pass by agreeing on
        // nothing.
        EXPECT_GT(mine.size(), 10u);
        for (const auto &[ref, cell] : theirs) {
            const auto it = mine.find(ref);
            const auto odd = t.differs.find(ref);
            // A listed exception replaces the twin's text as the expected value, such as 1 for D2
            // on page 0 of lo_types.ods.
            const QString expected = odd != t.differs.end() ? odd->second : cell.text;
            // Every cell of the twin must be found here; the size check after the loop rules out
            // extra cells.
            ASSERT_NE(it, mine.end()) << ref.toStdString() << " missing, expected " << expected.toStdString();
            EXPECT_EQ(it->second.text, expected) << ref.toStdString();
            // Listed exceptions skip the number checks, since their contents differ from the twin.
            // The tolerance is relative: for 12345.678 it is about 1.2e-10, and below magnitude 1
            // it stays at 1e-14.
            if (cell.kind == CellKind::Number && odd == t.differs.end()) {
                EXPECT_EQ(it->second.kind, CellKind::Number) << ref.toStdString();
                // The XML files hold 15 significant digits, the .xls the whole double.
                EXPECT_NEAR(it->second.number, cell.number, 1e-14 * std::max(1.0, std::abs(cell.number)))
                    << ref.toStdString();
            }
            // What the model keeps of a style, where the twin shows one.
            const CellStyle a = book.style(it->second.style), b = twin.style(cell.style);
            // Styles are compared through the resolved CellStyle, because the style indices of two
            // books need not agree.
            EXPECT_EQ(a.bold, b.bold) << ref.toStdString();
            EXPECT_EQ(a.italic, b.italic) << ref.toStdString();
            EXPECT_EQ(a.fillColor, b.fillColor) << ref.toStdString();
            // Font color is checked only where the twin has a valid color other than black.
            if (b.fontColor.isValid() && b.fontColor != Qt::black) {
                EXPECT_EQ(a.fontColor, b.fontColor) << ref.toStdString();
            }
            // Every compared cell's style must carry some number format.
            EXPECT_EQ(a.numberFormat.isEmpty(), false);
        }
        // Equal sizes, together with each twin cell being found, mean the read has no extra cells.
        EXPECT_EQ(mine.size(), theirs.size());
    }
}

// ---- our own .xlsx ----

Workbook &oursFromJson(Workbook &book)
{
    // A failed open is recorded as a test failure without stopping the test, and the book is then
    // filled from empty input.
    QFile f(data("xls/ours.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    XlsJson::fromJson(QJsonDocument::fromJson(f.readAll()).object(), book);
    return book;
}

// Checks that two workbooks agree on everything the model keeps: active page, captions, active
// cells, every column width, row heights, merges, extent, and each cell with text or a style.
void expectSameWorkbook(const Workbook &a, const Workbook &b)
{
    ASSERT_EQ(a.pageCount(), b.pageCount());
    EXPECT_EQ(a.activePageIndex(), b.activePageIndex());
    for (int i = 0; i < a.pageCount(); ++i) {
        SCOPED_TRACE(i);
        const Page &p = a.page(i), &q = b.page(i);
        EXPECT_EQ(p.caption(), q.caption());
        EXPECT_EQ(p.activeCell(), q.activeCell());
        // As shown: a page default the format cannot hold comes back as the
        // width of every column.
        for (int c = 0; c < Page::MaxCols; ++c)
            EXPECT_EQ(p.columnWidth(c), q.columnWidth(c)) << "column " << c;
        // Rows are compared up to three past the last used row, so the default row height is
        // checked too.
        for (int r = 0; r < p.rowCount() + 3; ++r)
            EXPECT_EQ(p.rowHeight(r), q.rowHeight(r)) << "row " << r;
        EXPECT_EQ(p.mergedRanges(), q.mergedRanges());
        EXPECT_EQ(p.rowCount(), q.rowCount());
        EXPECT_EQ(p.columnCount(), q.columnCount());
        p.forEachCell([&](int row, const Cell &c) {
            const std::string ref = XlsJson::cellRef(c.col, row).toStdString();
            const std::optional<Cell> d = q.findCell(c.col, row);
            // A cell with no text and style index 0 carries nothing to keep, so b may lack it.
            // Every other cell must exist in b.
            if (c.text.isEmpty() && c.style == 0)
                return;
            ASSERT_TRUE(d.has_value()) << ref;
            EXPECT_EQ(d->text, c.text) << ref;
            EXPECT_EQ(d->kind, c.kind) << ref;
            if (c.kind == CellKind::Number) {
                // Numbers must match exactly: the round trip may not lose a single bit.
                EXPECT_EQ(d->number, c.number) << ref;
            }
            // Styles are compared after resolving, so differing style indices in the two books do
            // not matter.
            EXPECT_TRUE(b.style(d->style) == a.style(c.style)) << ref;
        });
    }
}

class OurXlsx : public C_Locale {};

TEST_F(OurXlsx, ReadsBackEverythingTheModelKeeps)
{
    // Builds a page that exercises what the model keeps beyond plain texts: defaults, a hidden
    // column and row, explicit sizes, a full style, long and escape-like texts, a merge and an
    // active cell.
    Workbook wide;
    Page &p = wide.page(0);
    p.setCaption("Wide");
    p.setDefaultColumnWidth(80);
    p.setDefaultRowHeight(21);
    p.setColumnWidth(3, 0); // hidden
    p.setColumnWidth(4, 200);
    // Height 0 marks row 2 as hidden, just as width 0 does for column 3.
    p.setRowHeight(2, 0);
    p.setRowHeight(5, 40);
    CellStyle s;
    s.fontName = "DejaVu Sans";
    s.fontHeight = 280;
    s.underline = true;
    s.strikeOut = true;
    s.wrap = true;
    s.hAlign = HAlign::Right;
    s.vAlign = VAlign::Top;
    s.fontColor = QColor(0x12, 0x34, 0x56);
    s.fillColor = QColor(0xFE, 0xDC, 0xBA);
    s.numberFormat = "0.000";
    // The arguments are column, row, value and shown text. The style set next gives the cell the
    // format 0.000.
    p.setCellNumber(4, 5, 3.14159, "3.142");
    p.setCellStyle(4, 5, s);
    // A styled cell with no text must still come back, because expectSameWorkbook checks every
    // cell whose style index is not 0.
    p.setCellStyle(6, 6, s); // styled, empty
    // 32767 characters is the most a cell may hold, as
    // ACellTooLongForAnyFileIsRefusedAndTheOldFileKept shows.
    p.setCellText(0, 7, QString(32767, u'x'));
    // The literal _x0041_ has the form of the _xHHHH_ escapes used in .xlsx texts. It must come
    // back as these seven characters, not as A.
    p.setCellText(1, 7, "tab\tand\nbreak and _x0041_ kept");
    p.addMergedRange(QRect(QPoint(0, 0), QPoint(2, 1)));
    p.setCellText(0, 0, "merged");
    p.setActiveCell(4, 5);

    Workbook ours;
    // Both ours.json and the hand-built page go through writer and reader in memory and must come
    // back equal.
    for (Workbook *book : {&oursFromJson(ours), &wide}) {
        Workbook back;
        XlsxReader::readBytes(XlsxWriter::toBytes(*book), back);
        expectSameWorkbook(*book, back);
    }
}

// Texts with characters XML cannot carry come back as they were, and the
// file stays one our own reader opens.
TEST_F(OurXlsx, EveryCharacterXmlCannotCarryComesBack)
{
    // A text from its UTF-16 code units.
    auto units = [](std::initializer_list<char16_t> u) { return QString(reinterpret_cast<const QChar *>(u.begin()), qsizetype(u.size())); };
    // The units lambda copies raw code units, so lone and reversed surrogates reach the workbook
    // as written, with no UTF conversion to alter them.
    std::vector<QString> texts = {
        units({'A', 0, 'B', 'C'}),
        QStringLiteral("CR\rLF\nCRLF\r\nend"),
        units({0xD800}),                    // a high surrogate alone
        units({0xDC00, 'x'}),               // a low one alone
        units({0xDC00, 0xD800}),            // a pair the wrong way round
        units({'a', 0xDBFF, 'b', 0xDFFF}),  // each half with a stranger
        QStringLiteral("_x0041_ and _xD800_ and _x005F_"), // escapes written literally
        units({0xFFFF, '_', 'x', 1, '_'}),
    };
    // Adds the C0 controls U+0000 to U+001F, each between two letters. These include tab, LF and
    // CR, which XML allows but whose line ends a parser normalizes.
    for (char16_t c = 0; c < 0x20; ++c)
        texts.push_back(units({'c', c, 'c'}));
    // Adds DEL and the C1 controls, U+007F to U+009F, one per text.
    for (char16_t c = 0x7F; c <= 0x9F; ++c)
        texts.push_back(units({c}));
    // Adds the 32 noncharacters U+FDD0 to U+FDEF.
    for (char32_t c = 0xFDD0; c <= 0xFDEF; ++c)
        texts.push_back(QString::fromUcs4(&c, 1));
    // Adds U+xFFFE and U+xFFFF in each of the 17 planes. Past plane 0, fromUcs4 gives a surrogate
    // pair; the angle brackets check that the neighbouring characters survive.
    for (char32_t plane = 0; plane <= 0x10; ++plane)
        for (char32_t c : {plane << 16 | 0xFFFE, plane << 16 | 0xFFFF})
            texts.push_back(u'<' + QString::fromUcs4(&c, 1) + u'>');

    Workbook book;
    // There are 139 texts: 8 listed, then 32 + 33 + 32 + 34 from the loops. They go ten per row,
    // so text 57 lands in column 7, row 5.
    for (int i = 0; i < int(texts.size()); ++i)
        book.page(0).setCellText(i % 10, i / 10, texts[size_t(i)]);
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.xlsx");
    book.saveToFile(path);
    Workbook back;
    back.loadFromFile(path); // throws when the file is no well-formed XML
    for (int i = 0; i < int(texts.size()); ++i) {
        const QString got = back.page(0).cellText(i % 10, i / 10);
        // Each text must come back unit for unit; the failure message names its index.
        EXPECT_EQ(got, texts[size_t(i)]) << "text " << i << ": " << texts[size_t(i)].toStdString();
    }
}

TEST_F(OurXlsx, OpensInGnumericAndLibreOfficeWithTheSameTexts)
{
    Workbook ours;
    oursFromJson(ours);
    // These fixture files were saved as .xls by Gnumeric and by LibreOffice. Each must show the
    // captions of ours.json and the same text in every one of its cells.
    for (const char *name : {"xlsx/ours_xlsx_gnumeric.xls", "xlsx/ours_xlsx_lo.xls"}) {
        SCOPED_TRACE(name);
        Workbook back;
        back.loadFromFile(data(name));
        ASSERT_EQ(back.pageCount(), ours.pageCount());
        for (int i = 0; i < ours.pageCount(); ++i) {
            EXPECT_EQ(back.page(i).caption(), ours.page(i).caption());
            ours.page(i).forEachCell([&](int row, const Cell &c) {
                EXPECT_EQ(back.page(i).cellText(c.col, row), c.text) << XlsJson::cellRef(c.col, row).toStdString();
            });
        }
    }
}

// A damaged .xls can bring control characters into font names, number
// formats and sheet names; the .xlsx written from it must still open.
TEST_F(OurXlsx, StyleAndSheetNamesWithCharactersXmlCannotCarryStillOpen)
{
    auto units = [](std::initializer_list<char16_t> u) { return QString(reinterpret_cast<const QChar *>(u.begin()), qsizetype(u.size())); };
    // The five units XML cannot carry are two controls, a noncharacter, a lone high surrogate and
    // NUL.
    const QString odd = units({1, 0x1F, 0xFFFE, 0xD800, 0});
    Workbook book;
    book.page(0).setCaption("Sheet" + odd + "1");
    CellStyle s;
    s.fontName = "Ari" + odd + "al";
    s.numberFormat = "0.0" + odd + "0";
    Page &p = book.page(0);
    p.setCellNumber(0, 0, 1.25, "1.250");
    p.setCellStyle(0, 0, s);
    Workbook back;
    // Reading must not throw, so the written XML stays well-formed despite the odd units.
    ASSERT_NO_THROW(XlsxReader::readBytes(XlsxWriter::toBytes(book), back));
    ASSERT_EQ(back.pageCount(), 1);
    // In the caption, each of the five units becomes an underscore, giving Sheet_____1.
    EXPECT_EQ(back.page(0).caption(), "Sheet_____1");
    const CellStyle got = back.page(0).cellStyle(0, 0);
    // In the font name and the number format, the units are dropped instead, leaving Arial and
    // 0.00.
    EXPECT_EQ(got.fontName, "Arial");
    EXPECT_EQ(got.numberFormat, "0.00");
    // The number itself is untouched by the cleaning of its format text.
    EXPECT_EQ(back.page(0).cellNumber(0, 0), 1.25);
}

TEST_F(OurXlsx, SheetNamesAreMadeSafeAndDatesOf1904KeepTheirDay)
{
    Workbook book;
    book.setDate1904(true);
    // The captions are: forbidden characters, a case-only duplicate of the first, an empty name,
    // apostrophes at both ends, and one over 31 characters.
    const QStringList captions = {"a/b:c*d?e[f]g\\h", "A/B:C*D?E[F]G\\H", "", "'quoted'",
                                  "A name much longer than thirty-one characters"};
    book.page(0).setCaption(captions[0]);
    for (int i = 1; i < captions.size(); ++i)
        book.addPage(captions[i]);
    CellStyle date;
    date.numberFormat = "yyyy-mm-dd";
    Page &p = book.page(0);
    p.setCellNumber(0, 0, 0, "1904-01-01");
    p.setCellStyle(0, 0, date);
    p.setCellNumber(1, 0, 7.5, "7.5"); // not a date: its value stays
    Workbook back;
    XlsxReader::readBytes(XlsxWriter::toBytes(book), back);
    const QStringList expected = SheetNames::forSaving(captions); // the names every writer uses
    ASSERT_EQ(back.pageCount(), expected.size());
    QSet<QString> folded;
    for (int i = 0; i < expected.size(); ++i) {
        const QString name = back.page(i).caption();
        EXPECT_EQ(name, expected[i]);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_LE(name.size(), 31) << name.toStdString();
        for (QChar bad : QStringLiteral("[]:*?/\\"))
            EXPECT_FALSE(name.contains(bad)) << name.toStdString();
        // Names must differ after case folding, because the first two captions differ only in
        // case.
        folded.insert(name.toCaseFolded());
    }
    EXPECT_EQ(folded.size(), expected.size());
    // The written file uses the 1900 date system. The date cell is moved so it still shows
    // 1904-01-01, while 7.5, formatted as no date, keeps its value.
    EXPECT_FALSE(back.date1904());
    EXPECT_EQ(back.page(0).cellText(0, 0), "1904-01-01");
    EXPECT_EQ(back.page(0).cellNumber(1, 0), 7.5);
}

TEST_F(OurXlsx, ACellTooLongForAnyFileIsRefusedAndTheOldFileKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.xlsx");
    Workbook book;
    book.page(0).setCellText(0, 0, "old");
    book.saveToFile(path);
    // One character over the 32767 limit.
    book.page(0).setCellText(0, 0, QString(32768, u'y'));
    try {
        book.saveToFile(path);
        FAIL() << "saved a cell of 32768 characters";
    } catch (const XlsError &e) {
        EXPECT_TRUE(e.message().contains("at most 32767")) << e.message().toStdString();
    }
    Workbook back;
    back.loadFromFile(path);
    // The file still holds what the first save wrote, so the refused save left it untouched.
    EXPECT_EQ(back.page(0).cellText(0, 0), "old");
}

// Sheets past IV65536 written by other programs (and by ours, from the same
// source): every value keeps its place; saved as .xlsx they come back, as
// .xls they are refused by the first cell outside.
TEST_F(OurXlsx, SheetsLargerThanAnXlsSheetKeepEveryValue)
{
    // wide.json is the source the wide files were made from. Every file must yield the same 11
    // cell entries.
    const QString data = qEnvironmentVariable("KL_TEST_DATA");
    QFile src(data + "/xlsx/wide.json");
    ASSERT_TRUE(src.open(QIODevice::ReadOnly));
    Workbook source;
    XlsJson::fromJson(QJsonDocument::fromJson(src.readAll()).object(), source);
    // Each non-empty cell of page 0 becomes one string of reference, text, kind number and value,
    // so order and every field compare at once.
    auto cellsOf = [](const Workbook &b) {
        QStringList out;
        b.page(0).forEachCell([&](int row, const Cell &c) {
            if (!c.text.isEmpty())
                out << QStringLiteral("%1=%2/%3/%4").arg(XlsJson::cellRef(c.col, row), c.text).arg(int(c.kind)).arg(c.number);
        });
        return out;
    };
    const QStringList expected = cellsOf(source);
    ASSERT_EQ(expected.size(), 11);
    QTemporaryDir dir;
    source.saveToFile(dir.filePath("ours.xlsx"));
    for (const QString &file : {data + "/xlsx/gnumeric_wide.xlsx", data + "/xlsx/gnumeric_wide.ods",
                                data + "/xlsx/lo_wide.xlsx", data + "/xlsx/lo_wide.ods", dir.filePath("ours.xlsx")}) {
        SCOPED_TRACE(file.toStdString());
        Workbook book;
        book.loadFromFile(file);
        ASSERT_EQ(book.pageCount(), 1);
        EXPECT_EQ(book.page(0).caption(), "Wide");
        EXPECT_EQ(cellsOf(book), expected);
        // The extent reaches the largest .xlsx sheet, 1048576 rows by 16384 columns.
        EXPECT_EQ(book.page(0).rowCount(), 1048576);
        EXPECT_EQ(book.page(0).columnCount(), 16384);

        // A further .xlsx round trip must keep the same cells.
        book.saveToFile(dir.filePath("again.xlsx"));
        Workbook again;
        again.loadFromFile(dir.filePath("again.xlsx"));
        EXPECT_EQ(cellsOf(again), expected);

        // The .xls writer must refuse. ZZ1 is column 702 (26 × 26 + 26), far past IV, the 256th
        // column.
        try {
            XlsWriter::toBytes(book);
            ADD_FAILURE() << "written as .xls";
        } catch (const XlsError &e) {
            EXPECT_EQ(e.message(), "Cell ZZ1 on page \"Wide\" lies outside what an .xls sheet holds (65536 rows and "
                                   "256 columns, A1 to IV65536); save the workbook as .xlsx to keep it");
        }
    }
}

// ---- damaged and hostile packages ----

using Parts = std::map<QByteArray, QByteArray>;

// Builds a zip archive in memory with libzip, one entry per part in key order, and returns its
// bytes.
QByteArray makeZip(const Parts &parts)
{
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &err);
    // ZIP_TRUNCATE starts the archive from the empty buffer source.
    zip_t *za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    // An extra reference keeps the source alive past zip_close, so the written archive can be read
    // from it afterwards.
    zip_source_keep(src);
    for (const auto &[name, content] : parts) {
        // With freep 0, libzip does not free the buffer. The content stays owned by parts and must
        // outlive zip_close, where the entries are written.
        zip_source_t *s = zip_source_buffer(za, content.constData(), zip_uint64_t(content.size()), 0);
        zip_file_add(za, name.constData(), s, ZIP_FL_ENC_UTF_8);
    }
    zip_close(za);
    QByteArray out;
    // After zip_close the source holds the finished archive. Its size comes from seeking to the
    // end, and the read starts again from the beginning.
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    out.resize(qsizetype(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), zip_uint64_t(out.size()));
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

// Sets the default SpreadsheetML namespace plus the prefix r, which the r:id attribute of a sheet
// entry needs.
const QByteArray kNs = R"( xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";

// Returns a worksheet whose single row 1 holds the given cell elements.
QByteArray sheetXml(const QByteArray &cells)
{
    return "<worksheet" + kNs + "><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>";
}

// The smallest .xlsx the reader accepts, as TheMinimalPackagesThemselvesRead checks. A1 is shared
// string 0 (only) and B1 is the number 2.5. Each bad package changes one part of it, so its
// message comes from that change alone.
Parts minimalXlsx()
{
    return {
        {"[Content_Types].xml", "<Types/>"},
        {"xl/workbook.xml", "<workbook" + kNs + R"(><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
         "</Relationships>"},
        {"xl/sharedStrings.xml", "<sst" + kNs + "><si><t>only</t></si></sst>"},
        {"xl/worksheets/sheet1.xml", sheetXml(R"(<c r="A1" t="s"><v>0</v></c><c r="B1"><v>2.5</v></c>)")},
    };
}

const QByteArray kOdsNs =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")";

// Returns an ODS content part with one table named T holding the given rows.
QByteArray odsContent(const QByteArray &rows)
{
    return "<office:document-content" + kOdsNs
        + R"(><office:body><office:spreadsheet><table:table table:name="T">)" + rows
        + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

// The smallest .ods: the mimetype part, and content.xml with the string only in A1.
Parts minimalOds()
{
    return {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"content.xml", odsContent(R"(<table:table-row><table:table-cell office:value-type="string"><text:p>only</text:p></table:table-cell></table:table-row>)")},
    };
}

// An internal DTD of nested entities: lol9 would expand to 10^8 copies of lol, 300 million
// characters. The expected messages show the reader refusing the DTD itself.
const QByteArray kLaughs = R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">
<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
<!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
<!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
<!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
<!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
<!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
<!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>)";

// Sets the uncompressed size that the local and central headers of `name` declare.
QByteArray withDeclaredSize(QByteArray zip, const QByteArray &name, quint32 size)
{
    // Writes size as four little-endian bytes at the given offset.
    auto put32 = [&](qsizetype at) {
        for (int k = 0; k < 4; ++k)
            zip[at + k] = char((size >> (8 * k)) & 0xFF);
    };
    // Local headers (PK 3 4) keep the name at offset 30 and the uncompressed size at 22; central
    // headers (PK 1 2) keep them at 46 and 24. Only the size fields change, and the stored data
    // stays as it was.
    for (const QByteArray &sig : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02")}) {
        const bool central = sig[2] == '\x01';
        // Every header is visited; searching on from at + 4 skips the signature just found.
        for (qsizetype at = zip.indexOf(sig); at >= 0; at = zip.indexOf(sig, at + 4)) {
            const qsizetype nameAt = at + (central ? 46 : 30);
            if (zip.mid(nameAt, name.size()) == name)
                put32(at + (central ? 24 : 22));
        }
    }
    return zip;
}

// Three tables `prefix`1..3, each one number repeated over the whole page.
QByteArray threeFullPages(const QByteArray &prefix)
{
    // 65536 rows by 256 cells of the float 1 make 16,777,216 cells per table from under 200 bytes.
    const QByteArray page =
        R"(<table:table-row table:number-rows-repeated="65536"><table:table-cell table:number-columns-repeated="256" office:value-type="float" office:value="1"/></table:table-row>)";
    QByteArray tables;
    // Two tables make 33,554,432 cells, exactly the number in the expected message, so the third
    // table is the one named.
    for (int i = 1; i <= 3; ++i)
        tables += "<table:table table:name=\"" + prefix + QByteArray::number(i) + "\">" + page + "</table:table>";
    return "<office:document-content" + kOdsNs + "><office:body><office:spreadsheet>" + tables
        + "</office:spreadsheet></office:body></office:document-content>";
}

// Describes a hostile package: its bytes are built only when the test runs, and why is a piece of
// the expected error message.
struct Bad {
    const char *name;
    std::function<QByteArray()> bytes;
    const char *why; // part of the message
};

// Both helpers work on a copy. with replaces or adds one part, and without removes one, leaving
// the argument unchanged.
Parts with(Parts p, const QByteArray &name, const QByteArray &content)
{
    p[name] = content;
    return p;
}
Parts without(Parts p, const QByteArray &name)
{
    p.erase(name);
    return p;
}

// Each entry must make WorkbookFile::readBytes throw an XlsError containing why. The macro below
// puts the same text into the cell and into the expected message, and 1e400 is refused because it
// overflows a double.
const Bad kBad[] = {
    {"zipOfSomethingElse", [] { return makeZip({{"notes.txt", "hello"}}); },
     "not a readable spreadsheet (.xls, .xlsx or .ods): it is a zip archive holding neither"},
    {"otherOpenDocument", [] { return makeZip({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", "<x/>"}}); },
     "an OpenDocument file of another kind"},
    {"noZipAtAll", [] { return QByteArray("name;value\n1;2\n"); }, "not a readable Excel 97 workbook"},
    {"workbookPartMissing", [] { return makeZip(without(minimalXlsx(), "xl/workbook.xml")); },
     "(.xlsx): the workbook part xl/workbook.xml is missing"},
    {"sheetPartMissing", [] { return makeZip(without(minimalXlsx(), "xl/worksheets/sheet1.xml")); },
     "the part xl/worksheets/sheet1.xml of sheet \"S\" is missing"},
    {"sharedStringsMissing", [] { return makeZip(without(minimalXlsx(), "xl/sharedStrings.xml")); },
     "the shared strings part xl/sharedStrings.xml is missing"},
    {"billionLaughs", [] { return makeZip(with(minimalXlsx(), "xl/sharedStrings.xml", kLaughs + "<sst><si><t>&lol9;</t></si></sst>")); },
     "the part xl/sharedStrings.xml declares a DTD"},
    {"sharedStringPastTheTable", [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="C1" t="s"><v>7</v></c>)"))); },
     "cell C1 uses shared string 7 but the table holds 1"},
    {"sharedStringNegative", [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="C1" t="s"><v>-1</v></c>)"))); },
     "cell C1 uses shared string -1 but the table holds 1"},
    {"cutOffXml", [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml("").left(60))); },
     "the part xl/worksheets/sheet1.xml is not well-formed XML"},
    {"numberThatIsNot", [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="A1"><v>1,5</v></c>)"))); },
     "cell A1 holds \"1,5\", which is not a number"},
    // Only the decimal and double forms of XML Schema, without NaN and the
    // infinities: none of these may become a Number cell.
#define KL_NOT_A_NUMBER(name, text)                                                                                \
    {name, [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml("<c r=\"A1\"><v>" text "</v></c>"))); }, \
     "cell A1 holds \"" text "\", which is not a number"}
    KL_NOT_A_NUMBER("numberNan", "nan"),
    KL_NOT_A_NUMBER("numberNaN", "NaN"),
    KL_NOT_A_NUMBER("numberInf", "inf"),
    KL_NOT_A_NUMBER("numberINF", "INF"),
    KL_NOT_A_NUMBER("numberMinusInfinity", "-infinity"),
    KL_NOT_A_NUMBER("numberTwoSigns", "+-2"),
    KL_NOT_A_NUMBER("numberHex", "0x1p3"),
    KL_NOT_A_NUMBER("numberPointOnly", "."),
    KL_NOT_A_NUMBER("numberSignOnly", "-"),
    KL_NOT_A_NUMBER("numberExponentWithoutDigits", "1e"),
    KL_NOT_A_NUMBER("numberTwoPoints", "1.5.2"),
    KL_NOT_A_NUMBER("numberBlankInside", "1 5"),
    KL_NOT_A_NUMBER("numberPastADouble", "1e400"),
#undef KL_NOT_A_NUMBER
    {"cellPastThePage", [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="XFE1"><v>1</v></c>)"))); },
     "a value in column 16385, row 1, outside the 1048576 rows and 16384 columns"},
    {"malformedReference", [] { return makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="1A"><v>1</v></c>)"))); },
     "a cell with the malformed reference \"1A\""},
    {"partClaimingTwoGigabytes", [] { return withDeclaredSize(makeZip(minimalXlsx()), "xl/sharedStrings.xml", 0x7FFFFFF0u); },
     "the part xl/sharedStrings.xml would inflate to 2147483632 bytes, more than the 1073741824 allowed"},
    {"odsContentMissing", [] { return makeZip(without(minimalOds(), "content.xml")); },
     "(.ods): the part content.xml is missing"},
    {"odsBillionLaughs", [] { return makeZip(with(minimalOds(), "content.xml", kLaughs + odsContent(""))); },
     "the part content.xml declares a DTD"},
    {"odsRowsRepeatedPastThePage",
     [] {
         // 1048577 rows, one past the 1048576 of a sheet, from a single row element.
         return makeZip(with(minimalOds(), "content.xml",
                             odsContent(R"(<table:table-row table:number-rows-repeated="1048577"><table:table-cell office:value-type="float" office:value="1"/></table:table-row>)")));
     },
     "outside the 1048576 rows and 16384 columns"},
    // 256 x 65536 copies of one number from a few bytes, on three pages: a
    // full page loads (see RepeatsShareTheirText), three take too long.
    {"odsRepeatsExpandingThreeWholePages",
     [] { return makeZip(with(minimalOds(), "content.xml", threeFullPages("T"))); },
     "sheet \"T3\" repeats its rows to more than 33554432 cells"},
    // Several sheets reading one part would read it again for each.
    {"sheetsSharingOnePart",
     [] {
         // A second sheet uses the same r:id as S, so both sheets resolve to
         // xl/worksheets/sheet1.xml.
         Parts p = minimalXlsx();
         p["xl/workbook.xml"].replace("</sheets>", R"(<sheet name="S2" sheetId="2" r:id="rId1"/></sheets>)");
         return makeZip(p);
     },
     "sheets \"S\" and \"S2\" both point at the part xl/worksheets/sheet1.xml"},
    // A "%1" in a sheet name stays as it is in every message that names it.
    {"percentOneInSheetName",
     [] {
         // XFE1 is column 16385 (24 × 676 + 6 × 26 + 5), one past the last column. The message
         // must name the sheet S%1 with its %1 kept.
         Parts p = with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="XFE1"><v>1</v></c>)"));
         p["xl/workbook.xml"].replace("name=\"S\"", "name=\"S%1\"");
         return makeZip(p);
     },
     "sheet \"S%1\" has a value in column 16385, row 1, outside the 1048576 rows and 16384 columns"},
    {"percentOneInSheetNameOfASharedString",
     [] {
         // Two placeholders in the name, together with an out-of-range shared string 7. Both
         // placeholders must appear literally in the message.
         Parts p = with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(R"(<c r="C1" t="s"><v>7</v></c>)"));
         p["xl/workbook.xml"].replace("name=\"S\"", "name=\"%1%2\"");
         return makeZip(p);
     },
     "sheet \"%1%2\" cell C1 uses shared string 7 but the table holds 1"},
    {"percentOneInOdsTableName",
     [] { return makeZip(with(minimalOds(), "content.xml", threeFullPages("T%1"))); },
     "sheet \"T%13\" repeats its rows to more than 33554432 cells"},
};

// Runs FailsWithAClearMessage once for each entry of kBad.
class BadPackage : public ::testing::TestWithParam<Bad> {};

TEST_P(BadPackage, FailsWithAClearMessage)
{
    Workbook book;
    try {
        // readBytes gets no file name, so the format must be found from the bytes alone.
        WorkbookFile::readBytes(GetParam().bytes(), book);
        FAIL() << "read a bad package";
    } catch (const XlsError &e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().why))) << e.message().toStdString();
        // Every refusal carries the same error class name.
        EXPECT_EQ(e.className(), "EXlsError");
    }
}

// Test names come from Bad::name, so each name must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(Packages, BadPackage, ::testing::ValuesIn(kBad),
                         [](const ::testing::TestParamInfo<Bad> &i) { return std::string(i.param.name); });

// The accepted forms include surrounding white space, a missing digit on either side of the point,
// signs and exponents. 1e-310 stays a subnormal and -1e-400 underflows to 0, while 1e400 in kBad
// is refused.
TEST(XlsxNumbers, TheSchemaFormsReadAsTheirValue)
{
    const struct {
        const char *text;
        double want;
    } cases[] = {
        {"42", 42},
        {" +1.5E3\t", 1500},
        {"\n-2.25\r", -2.25},
        {".5", 0.5},
        {"5.", 5},
        {"-0", 0},
        {"1e-5", 1e-5},
        {"1E+2", 100},
        {"1e-310", 1e-310},   // below the normal range, still a double
        {"-1e-400", 0},       // too close to 0 for a double
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000001", 1e-73}, // longer than a short buffer
        {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const auto &c : cases) {
        // got starts at -7, so a parse that reports success without writing got still fails the
        // check.
        double got = -7;
        EXPECT_TRUE(zipxml::parseNumber(QString::fromLatin1(c.text), got)) << c.text;
        // -0 compares equal to 0, so the sign of zero is not checked.
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(BadPackage, TheMinimalPackagesThemselvesRead)
{
    // Confirms the base packages read cleanly, so each failure in kBad comes from its own change.
    Workbook x, o;
    EXPECT_EQ(WorkbookFile::readBytes(makeZip(minimalXlsx()), x), FileFormat::Xlsx);
    EXPECT_EQ(x.page(0).cellText(0, 0), "only");
    EXPECT_EQ(x.page(0).cellNumber(1, 0), 2.5);
    EXPECT_EQ(WorkbookFile::readBytes(makeZip(minimalOds()), o), FileFormat::Ods);
    EXPECT_EQ(o.page(0).cellText(0, 0), "only");
}

// Writers that indent their XML put white space between all elements; only
// what lies inside the texts and values belongs to the cells.
TEST(XlsxIndented, WhiteSpaceInsideTextsIsKeptAndIndentationIsNot)
{
    Parts p = minimalXlsx();
    // Three runs (a, a preserved space and b) make one text. The rPh hint and the indentation
    // between elements are not part of it, and the second string is white space alone under
    // xml:space preserve.
    p["xl/sharedStrings.xml"] = "<sst" + kNs + ">\n  <si>\n    <r>\n      <t>a</t>\n    </r>\n"
        "    <r><t xml:space=\"preserve\"> </t></r>\n    <r>\n      <t>b</t>\n    </r>\n"
        "    <rPh sb=\"0\" eb=\"1\">\n      <t>hint</t>\n    </rPh>\n  </si>\n"
        "  <si>\n    <t xml:space=\"preserve\">\t  \n</t>\n  </si>\n</sst>\n";
    // D1's formula is ignored and its padded value is read as the number 12.5. E1, a formula
    // string, keeps its spaces.
    p["xl/worksheets/sheet1.xml"] = "<worksheet" + kNs + ">\n  <sheetData>\n    <row r=\"1\">\n"
        "      <c r=\"A1\" t=\"s\">\n        <v>0</v>\n      </c>\n"
        "      <c r=\"B1\" t=\"s\">\n        <v>1</v>\n      </c>\n"
        "      <c r=\"C1\" t=\"inlineStr\">\n        <is>\n          <t xml:space=\"preserve\"> x  y </t>\n"
        "        </is>\n      </c>\n"
        "      <c r=\"D1\">\n        <f>\n  SUM(1)\n</f>\n        <v>\n 12.5 \n</v>\n      </c>\n"
        "      <c r=\"E1\" t=\"str\">\n        <v>  two words </v>\n      </c>\n"
        "    </row>\n  </sheetData>\n</worksheet>\n";
    Workbook b;
    WorkbookFile::readBytes(makeZip(p), b);
    const Page &pg = b.page(0);
    // Shows the result a b: the runs joined with the preserved space, and no newlines from the
    // indentation.
    EXPECT_EQ(pg.cellText(0, 0), "a b");
    EXPECT_EQ(pg.cellText(1, 0), "\t  \n");
    EXPECT_EQ(pg.cellText(2, 0), " x  y ");
    EXPECT_EQ(pg.cellNumber(3, 0), 12.5);
    EXPECT_EQ(pg.cellText(3, 0), "12.5");
    EXPECT_EQ(pg.cellText(4, 0), "  two words ");
    // Five columns, A to E, so the white space between elements created no cells.
    EXPECT_EQ(pg.columnCount(), 5);
}

// Text is kept inside the named elements and their children only.
TEST(XmlPart, TextKeptOnlyInsideTheNamedElements)
{
    // out lies inside skip, and the newlines and tail lie outside t and v. Only in, side from the
    // child b, the blank in t and the blank in v remain.
    const QByteArray zip = makeZip({{"a.xml", "<r>\n <skip>out</skip>\n <t>in<b>side</b> </t>\n <v> </v>tail</r>"}});
    // Opens a package over bytes in memory with no file name. Its callback turns every read error
    // into an XlsError.
    zipxml::Package pkg(QString(), &zip, [](const QString &why) { throw XlsError(why); });
    zipxml::XmlPart a(pkg, "a.xml");
    a.keepTextOnlyIn({"t", "v"});
    QStringList texts;
    // Reads token by token up to the end of the document, keeping only the character tokens.
    for (zipxml::Token t; (t = a.next()) != zipxml::Token::EndDocument;)
        if (t == zipxml::Token::Characters)
            texts << a.text().toString();
    EXPECT_EQ(texts, QStringList({"in", "side", " ", " "}));
}

TEST(BadPackage, AnOdsNumberThatCannotBeReadKeepsItsShownText)
{
    // A float cell whose value attribute and shown paragraph are filled in through QString::arg.
    const QByteArray cell = R"(<table:table-cell office:value-type="float" office:value="%1"><text:p>%2</text:p></table:table-cell>)";
    const struct {
        const char *value, *shown, *want;
        bool number;
    } cases[] = {
        {" +2.5 ", "2,50", "2.5", true},
        {"1e3", "1000", "1000", true},
        {"n/a", "see note", "see note", false},
        {"", "12 pcs", "12 pcs", false},
        {"inf", "big", "big", false},
    };
    QByteArray row;
    // All five cells go into one row, A to E in case order.
    for (const auto &c : cases)
        row += QString::fromLatin1(cell).arg(QLatin1StringView(c.value), QLatin1StringView(c.shown)).toUtf8();
    Workbook book;
    WorkbookFile::readBytes(makeZip(with(minimalOds(), "content.xml", odsContent("<table:table-row>" + row + "</table:table-row>"))), book);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].value);
        // A readable value becomes a Number whose text is the value, so 2.5 rather than the shown
        // 2,50. An unreadable value, including an empty one or inf, keeps the shown text as a Text
        // cell.
        EXPECT_EQ(book.page(0).cellText(i, 0), QString::fromLatin1(cases[i].want));
        EXPECT_EQ(book.page(0).cellKind(i, 0), cases[i].number ? CellKind::Number : CellKind::Text);
    }
}

// Dates and times are read as written, in no time zone: not even at an hour
// the local clocks skip.
TEST(BadPackage, DateTimesKeepTheirHourWhereLocalClocksSkipIt)
{
    // Keeps the old TZ, including whether it was set at all, and restores it before any assertion
    // can end the test.
    const QByteArray oldTz = qgetenv("TZ");
    // In Berlin the clocks jump from 02:00 to 03:00 on 2021-03-28, so 02:30 does not exist there.
    // A reader going through local time would move or reject that cell.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // Serials use the 1900 system: 2021-03-28 is day 44283, 02:30 adds 2.5 / 24 ≈ 0.104167, and
    // 1900-01-01 is day 1. The Z suffix must give the same serial.
    const struct {
        const char *iso;
        double serial; // NaN: not a date, kept as text
    } cases[] = {
        {"2021-03-28T02:30:00", 44283.0 + 2.5 / 24}, // skipped in Berlin
        {"2021-03-28T02:30:00Z", 44283.0 + 2.5 / 24},
        {"2021-03-28", 44283.0},
        {"1900-01-01", 1.0},
        {"2021-03-28T27:00:00", std::nan("")},
        {"2021-03-28X02:30", std::nan("")},
    };
    QByteArray xlsxCells, odsCells;
    int col = 0;
    for (const auto &c : cases) {
        // One xlsx cell of type d per case goes into row 1, starting at column A. The same text
        // goes into an ods date cell as both value and shown text; an hour of 27 or the separator
        // X must leave the ISO text and no number.
        xlsxCells += QStringLiteral(R"(<c r="%1%2" t="d"><v>%3</v></c>)")
                         .arg(QChar(u'A' + col))
                         .arg(1)
                         .arg(QLatin1StringView(c.iso))
                         .toUtf8();
        odsCells += QStringLiteral(R"(<table:table-cell office:value-type="date" office:date-value="%1"><text:p>%1</text:p></table:table-cell>)")
                        .arg(QLatin1StringView(c.iso))
                        .toUtf8();
        ++col;
    }
    Workbook x, o;
    WorkbookFile::readBytes(makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheetXml(xlsxCells))), x);
    WorkbookFile::readBytes(makeZip(with(minimalOds(), "content.xml", odsContent("<table:table-row>" + odsCells + "</table:table-row>"))), o);
    // isNull tells an unset TZ from an empty one, so the environment is restored exactly.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    // tzset makes the C library pick up the restored TZ.
    tzset();
    for (Workbook *book : {&x, &o}) {
        for (int i = 0; i < int(std::size(cases)); ++i) {
            SCOPED_TRACE(cases[i].iso);
            const std::optional<double> v = book->page(0).cellNumber(i, 0);
            if (std::isnan(cases[i].serial)) {
                EXPECT_FALSE(v.has_value());
                EXPECT_EQ(book->page(0).cellText(i, 0), QString::fromLatin1(cases[i].iso));
            } else {
                ASSERT_TRUE(v.has_value());
                EXPECT_NEAR(*v, cases[i].serial, 1e-9);
            }
        }
    }
}

TEST(BadPackage, TwentyMegabytesInOneCellAreCutToWhatACellHolds)
{
    // 20 MiB of one letter is about 640 times the 32767 characters a cell keeps.
    const QByteArray huge(20 << 20, 'z');
    const struct {
        const char *what;
        QByteArray zip;
    } cases[] = {
        {"shared string", makeZip(with(minimalXlsx(), "xl/sharedStrings.xml", "<sst><si><t>" + huge + "</t></si></sst>"))},
        {"inline string", makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml",
                                       sheetXml(R"(<c r="A1" t="inlineStr"><is><t>)" + huge + "</t></is></c>")))},
        {"ods paragraph",
         makeZip(with(minimalOds(), "content.xml",
                      odsContent(R"(<table:table-row><table:table-cell office:value-type="string"><text:p>)" + huge
                                 + "</text:p></table:table-cell></table:table-row>")))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Workbook book;
        // The text past the cut is passed over, not gathered and then cut:
        // counted in characters copied, far below the 20 MB.
        const qint64 copiedBefore = zipxml::cappedCharactersCopied();
        WorkbookFile::readBytes(c.zip, book);
        // The copied count may exceed the escaped-text cap by at most 64 KiB, far below 20 MiB, so
        // the tail was skipped rather than gathered.
        EXPECT_LE(zipxml::cappedCharactersCopied() - copiedBefore, zipxml::MaxEscapedCellText + 64 * 1024);
        // Whatever the source element, the cell ends up holding exactly MaxCellText letters.
        EXPECT_EQ(book.page(0).cellText(0, 0), QString(zipxml::MaxCellText, u'z'));
    }
}

// An .xls file whose one page "S" holds `latin1` in one LABEL cell, its
// characters carried on in CONTINUE records as long texts need (our own
// writer refuses a text this long).
QByteArray xlsWithLabel(int col, int row, const QByteArray &latin1)
{
    // le16 gives two little-endian bytes, and rec writes a record as type, body length and body.
    auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    QByteArray s;
    auto rec = [&](int type, const QByteArray &body) { s += le16(type) + le16(int(body.size())) + body; };
    auto bof = [&](int kind) { return le16(0x0600) + le16(kind) + QByteArray(12, '\0'); };
    rec(0x0809, bof(0x0005));
    // Marks where the sheet record starts. Its body begins 4 bytes later with a 4-byte offset,
    // written as zeros for now.
    const qsizetype boundAt = s.size();
    // The body is the 4-byte offset placeholder, two zero bytes, name length 1, a zero flag byte
    // and the name S.
    rec(0x0085, QByteArray(4, '\0') + QByteArray(2, '\0') + char(1) + '\0' + "S");
    rec(0x000A, {});
    // The sheet's first record starts here, and this position is patched into the placeholder.
    const int sheetAt = int(s.size());
    s.replace(boundAt + 4, 4, le16(sheetAt & 0xFFFF) + le16(sheetAt >> 16));
    rec(0x0809, bof(0x0010));
    // Row, column, a zero style index, the full character count and a zero flag byte. The count
    // covers every fragment, not only this record.
    const QByteArray head = le16(row) + le16(col) + le16(0) + le16(int(latin1.size())) + '\0';
    // A record body holds at most 8224 bytes, so with the 9-byte head the first part carries 8215
    // characters.
    qsizetype at = std::min<qsizetype>(8224 - head.size(), latin1.size());
    rec(0x0204, head + latin1.left(at));
    while (at < latin1.size()) {
        // Each continuation holds up to 8223 characters after its flag byte. 40000 characters go
        // out as 8215, then 8223 three times, then 7116.
        const qsizetype n = std::min<qsizetype>(8223, latin1.size() - at);
        rec(0x003C, '\0' + latin1.mid(at, n)); // each fragment starts with its flag byte
        at += n;
    }
    rec(0x000A, {});

    // Wraps the stream, named Workbook, in an OLE2 compound document held in memory.
    gsf_init();
    GsfOutput *mem = gsf_output_memory_new();
    GsfOutfile *ole = gsf_outfile_msole_new(mem);
    GsfOutput *child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    gsf_output_write(child, size_t(s.size()), reinterpret_cast<const guint8 *>(s.constData()));
    gsf_output_close(child);
    g_object_unref(child);
    // Closing the compound file writes it out. Only then do the memory bytes hold the whole file,
    // which is copied out before mem is released.
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    const QByteArray file(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem))),
                          qsizetype(gsf_output_size(mem)));
    g_object_unref(mem);
    return file;
}

// A text longer than a cell holds is cut with a warning that names the page
// and the cell; the cut workbook then saves in every format.
TEST(BadPackage, TextsLongerThanACellHoldsAreCutAndTheCellNamed)
{
    // 40000 characters, 7233 over the limit.
    const QByteArray z40k(40000, 'z');
    // MaxCellText escapes, each decoding to one U+0001, make exactly a full cell. That case has no
    // cut and no warning, although its XML text is seven times longer.
    QByteArray escapes;
    for (int i = 0; i < zipxml::MaxCellText; ++i)
        escapes += "_x0001_";
    const QString cut(zipxml::MaxCellText, u'z');
    // In the ods case, ab plus 32767 spaces make 32769 characters, cut to ab and 32765 spaces in
    // each of the three repeated rows.
    const struct {
        const char *what;
        QByteArray bytes;
        int col, row;     // a cell to look at
        QString text;     // what it holds
        QString warning;  // empty: none
    } cases[] = {
        {"xls label", xlsWithLabel(1, 2, z40k), 1, 2, cut,
         R"(Page "S": the text of cell B3 was longer than 32767 characters and was cut to that length)"},
        {"xlsx shared and inline strings",
         makeZip(with(with(minimalXlsx(), "xl/sharedStrings.xml", "<sst" + kNs + "><si><t>" + z40k + "</t></si></sst>"),
                      "xl/worksheets/sheet1.xml",
                      "<worksheet" + kNs + R"(><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>)"
                          + z40k + R"(</t></is></c></row><row r="2"><c r="C2" t="s"><v>0</v></c></row></sheetData></worksheet>)")),
         2, 1, cut,
         R"(Page "S": the texts of 3 cells (the first A1) were longer than 32767 characters and were cut to that length)"},
        {"ods spaces, row repeated",
         makeZip(with(minimalOds(), "content.xml",
                      odsContent(R"(<table:table-row table:number-rows-repeated="3"><table:table-cell office:value-type="string"><text:p>ab<text:s text:c="32767"/></text:p></table:table-cell></table:table-row>)"))),
         0, 2, QStringLiteral("ab") + QString(zipxml::MaxCellText - 2, u' '),
         R"(Page "T": the texts of 3 cells (the first A1) were longer than 32767 characters and were cut to that length)"},
        {"xlsx of a full cell, every character escaped",
         makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml",
                      sheetXml(R"(<c r="A1" t="inlineStr"><is><t>)" + escapes + "</t></is></c>"))),
         0, 0, QString(zipxml::MaxCellText, QChar(1)), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Workbook book;
        WorkbookFile::readBytes(c.bytes, book);
        // On failure only the length is printed, since 32767 characters would flood the log.
        EXPECT_TRUE(book.page(0).cellText(c.col, c.row) == c.text) << book.page(0).cellText(c.col, c.row).size();
        // Each case gives at most one warning, counting all cut cells of a page. In the xlsx case
        // A1, B1 and C2 make three, since C2 reuses shared string 0.
        EXPECT_EQ(book.loadWarnings(), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        // The cut texts fit the cell limit, so the workbook still writes as .xls.
        EXPECT_NO_THROW(XlsWriter::toBytes(book));
    }
}

// Row numbers are read with overflow checks: one that is no row number, or
// one past the page, refuses the file rather than moving its cells.
TEST(BadPackage, ARowNumberThatIsNoRowOfThePageIsRefused)
{
    // A row attribute that is not a positive number is refused as no row number. Too large ones,
    // even 2147483648 (2^31, past a 32-bit int), are reported as written and outside the page, not
    // wrapped.
    const struct {
        const char *r;
        const char *why;
    } cases[] = {
        {"abc", R"(has a row numbered "abc", which is no row number)"},
        {"0", R"(has a row numbered "0", which is no row number)"},
        {"-3", R"(has a row numbered "-3", which is no row number)"},
        {"99999999999", "a value in column 1, row 99999999999, outside the 1048576 rows"},
        {"2147483648", "a value in column 1, row 2147483648, outside the 1048576 rows"},
        {"1048577", "a value in column 1, row 1048577, outside the 1048576 rows"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.r);
        // The cell has no r attribute, so its place comes from the row; the messages show it in
        // column 1.
        const QByteArray sheet = "<worksheet" + kNs + "><sheetData><row r=\"" + QByteArray(c.r)
            + R"("><c><v>1</v></c></row></sheetData></worksheet>)";
        Workbook book;
        try {
            WorkbookFile::readBytes(makeZip(with(minimalXlsx(), "xl/worksheets/sheet1.xml", sheet)), book);
            // Reaching this line means the file loaded, and the failure shows where the value
            // went.
            ADD_FAILURE() << "read; A1 holds \"" << book.page(0).cellText(0, 0).toStdString() << "\"";
        } catch (const XlsError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.why))) << e.message().toStdString();
        }
    }
}

TEST(BadPackage, APartInflatingPastTheLimitStopsThere)
{
    // 4 MiB of text in the shared strings part, four times the 1 MiB limit set below.
    const Parts parts = with(minimalXlsx(), "xl/sharedStrings.xml", "<sst><si><t>" + QByteArray(4 << 20, 'a') + "</t></si></sst>");
    const QByteArray honest = makeZip(parts);
    // A header that understates the size: the count while inflating is what holds.
    const QByteArray lying = withDeclaredSize(honest, "xl/sharedStrings.xml", 100);
    // Both the honest header and the one declaring 100 bytes must stop at the limit.
    for (const QByteArray &zip : {honest, lying}) {
        zipxml::Package pkg(QString(), &zip, [](const QString &why) { throw XlsError(why); });
        ASSERT_TRUE(pkg.isZip());
        pkg.setPartLimit(1 << 20);
        try {
            zipxml::XmlPart part(pkg, "xl/sharedStrings.xml");
            // Reading on must throw before the document ends.
            while (part.next() != zipxml::Token::EndDocument) {
            }
            FAIL() << "read past the limit";
        } catch (const XlsError &e) {
            EXPECT_TRUE(e.message().contains("xl/sharedStrings.xml")) << e.message().toStdString();
        }
    }
}

// What a part's tokens carry: decoded entities and character references in
// attributes and text, CDATA, namespaces, a part written in UTF-16, and
// texts that run across the blocks the part is parsed in.
TEST(XmlPart, TokensCarryDecodedTextsAcrossBlocks)
{
    // µ becomes two UTF-8 bytes at offsets 65535 and 65536, split between the first two 64 KiB
    // blocks. They decode to one character, so the text is one shorter than the bytes and µ sits
    // at index 65535.
    QByteArray longText(200 * 1024, 'x');
    longText.replace(64 * 1024 - 1, 2, "\xC2\xB5"); // a two-byte character across the first block's end
    // Attribute k mixes an entity, a hexadecimal reference to Ω and raw UTF-8 é. The text of e
    // mixes an entity, a CDATA section and raw UTF-8.
    const QByteArray first = R"(<r xmlns="urn:x" xmlns:p="urn:p"><e p:k="a&amp;b &#x3A9; )" "\xC3\xA9"
                             R"(" k2='x'>t&lt;1<![CDATA[<raw>]]>)" "\xCE\xA9" "</e><long>" + longText + "</long></r>";
    QString utf16Doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u03A9\">\u0436</r>");
    // A UTF-16LE byte order mark, followed by the document's UTF-16 code units.
    QByteArray second("\xFF\xFE");
    second.append(reinterpret_cast<const char *>(utf16Doc.utf16()), utf16Doc.size() * 2);
    const QByteArray zip = makeZip({{"a.xml", first}, {"b.xml", second}});
    zipxml::Package pkg(QString(), &zip, [](const QString &why) { throw XlsError(why); });
    ASSERT_TRUE(pkg.isZip());

    zipxml::XmlPart a(pkg, "a.xml");
    ASSERT_TRUE(a.nextStart());
    EXPECT_EQ(a.tag(), u"r");
    // The default namespace declared on the root is reported for it.
    EXPECT_EQ(a.namespaceUri(), u"urn:x");
    ASSERT_TRUE(a.nextStart());
    EXPECT_EQ(a.tag(), u"e");
    EXPECT_EQ(a.attr(QLatin1StringView("k")), QStringView(u"a&b \u03A9 \u00E9"));
    EXPECT_EQ(a.attr(QLatin1StringView("k2")), u"x");
    // A missing attribute, or an empty name, gives a null view.
    EXPECT_TRUE(a.attr(QLatin1StringView("k3")).isNull());
    EXPECT_TRUE(a.attr(QLatin1StringView("")).isNull());
    // elementText joins the decoded text of e: the entity, the CDATA content and Ω.
    EXPECT_EQ(a.elementText(), QStringView(u"t<1<raw>\u03A9"));
    ASSERT_TRUE(a.nextStart());
    EXPECT_EQ(a.tag(), u"long");
    QString all;
    zipxml::Token t;
    while ((t = a.next()) == zipxml::Token::Characters)
        all += a.text(); // not capped, unlike elementText
    // The character tokens end at the closing tag of long, which tag() then names.
    EXPECT_EQ(t, zipxml::Token::EndElement);
    EXPECT_EQ(a.tag(), u"long");
    EXPECT_EQ(all.size(), longText.size() - 1);
    EXPECT_EQ(all.indexOf(u'\u00B5'), 64 * 1024 - 1);
    // Next come the end of r and then the end of the document.
    EXPECT_EQ(a.next(), zipxml::Token::EndElement);
    EXPECT_EQ(a.next(), zipxml::Token::EndDocument);

    zipxml::XmlPart b(pkg, "b.xml");
    ASSERT_TRUE(b.nextStart());
    // The UTF-16 part decodes to the same characters a UTF-8 part would give.
    EXPECT_EQ(b.attr(QLatin1StringView("a")), u"\u03A9");
    EXPECT_EQ(b.elementText(), u"\u0436");
}

} // namespace

// Both writers refuse a cell longer than their format keeps, naming the cell,
// its page and the limit, before anything is written.
TEST(WriterLimits, ACellTooLongIsNamedWithItsPlaceAndTheLimit)
{
    Workbook book;
    book.page(0).setCaption(QStringLiteral("Long"));
    // D3 is column 3, row 2. 32768 characters is one over the limit both formats share.
    book.page(0).setCellText(3, 2, QString(32768, u'y'));
    // Returns the message a writer throws, or no error when it returns normally.
    const auto messageOf = [&](QByteArray (*write)(const Workbook &)) {
        try {
            write(book);
        } catch (const XlsError &e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(messageOf(&XlsxWriter::toBytes),
              "Cell D3 on page \"Long\" holds 32768 characters; a spreadsheet cell holds at most 32767");
    EXPECT_EQ(messageOf(&XlsWriter::toBytes),
              "Cell D3 on page \"Long\" holds 32768 characters; an Excel 97 cell holds at most 32767");
    // Exactly 32767 characters pass both writers.
    book.page(0).setCellText(3, 2, QString(32767, u'y'));
    EXPECT_EQ(messageOf(&XlsxWriter::toBytes), "no error");
    EXPECT_EQ(messageOf(&XlsWriter::toBytes), "no error");
}

// The zip readers say whether the file is missing or is no zip at all.
TEST(BadPackage, AMissingFileAndBytesThatAreNoZipAreToldApart)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.xlsx");
    const auto messageOf = [](const std::function<void(Workbook &)> &read) {
        Workbook book;
        try {
            read(book);
        } catch (const XlsError &e) {
            return e.message();
        }
        return QStringLiteral("no error");
    };
    // Both readers report a missing file as one they cannot open, naming the path.
    EXPECT_EQ(messageOf([&](Workbook &b) { XlsxReader::readFile(missing, b); }),
              QStringLiteral("Cannot open \"%1\"").arg(missing));
    EXPECT_EQ(messageOf([&](Workbook &b) { OdsReader::readFile(missing, b); }),
              QStringLiteral("Cannot open \"%1\"").arg(missing));
    const QByteArray notZip("plain text, not an archive");
    // Bytes that are no zip get a message naming the format the reader expected.
    EXPECT_EQ(messageOf([&](Workbook &b) { XlsxReader::readBytes(notZip, b); }),
              "The file is not a readable Excel workbook (.xlsx): it is not a zip archive");
    EXPECT_EQ(messageOf([&](Workbook &b) { OdsReader::readBytes(notZip, b); }),
              "The file is not a readable OpenDocument spreadsheet (.ods): it is not a zip archive");
    const QString textFile = dir.filePath("text.xlsx");
    QFile f(textFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(notZip);
    f.close();
    // An existing file of plain text gets the not-zip message, not the cannot-open one.
    EXPECT_EQ(messageOf([&](Workbook &b) { XlsxReader::readFile(textFile, b); }),
              "The file is not a readable Excel workbook (.xlsx): it is not a zip archive");
}

// ---- what a file may make the program hold ----

// One text a few bytes long in the file, many cells long in the workbook:
// each copy must not hold a copy of the text.
TEST(BoundedRead, RepeatedTextsAreHeldOnce)
{
    const QString spaces(zipxml::MaxCellText, u' ');
    const QString xes(zipxml::MaxCellText, u'x');
    // Each page is 64 rows by 256 columns, 16,384 cells, all holding the same text of MaxCellText
    // characters. The page may use at most maxBytes, 2 MiB.
    const struct {
        const char *what;
        QByteArray zip;
        QString text; // of every cell in A1:IV64
        size_t maxBytes; // the page may take
    } cases[] = {
        {"ods repeated rows and cells of one run of spaces",
         makeZip(with(minimalOds(), "content.xml",
                      odsContent(R"(<table:table-row table:number-rows-repeated="64"><table:table-cell table:number-columns-repeated="256"><text:p><text:s text:c="32767"/></text:p></table:table-cell></table:table-row>)"))),
         spaces, 2 << 20},
        {"ods repeated cells of a number showing a long text",
         makeZip(with(minimalOds(), "content.xml",
                      odsContent(R"(<table:table-row table:number-rows-repeated="64"><table:table-cell table:number-columns-repeated="256" office:value-type="string"><text:p>)"
                                 + QByteArray(zipxml::MaxCellText, 'x') + "</text:p></table:table-cell></table:table-row>"))),
         xes, 2 << 20},
        {"xlsx shared string used by every cell",
         [] {
             // Invoked at once: 64 rows of 256 cells without an r attribute, each using shared
             // string 0.
             QByteArray rows;
             for (int r = 1; r <= 64; ++r) {
                 rows += "<row r=\"" + QByteArray::number(r) + "\">";
                 for (int c = 0; c < 256; ++c)
                     rows += R"(<c t="s"><v>0</v></c>)";
                 rows += "</row>";
             }
             Parts p = with(minimalXlsx(), "xl/sharedStrings.xml",
                            "<sst" + kNs + "><si><t>" + QByteArray(zipxml::MaxCellText, 'x') + "</t></si></sst>");
             p["xl/worksheets/sheet1.xml"] = "<worksheet" + kNs + "><sheetData>" + rows + "</sheetData></worksheet>";
             return makeZip(p);
         }(),
         xes, 2 << 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Workbook book;
        WorkbookFile::readBytes(c.zip, book);
        const Page &page = book.page(0);
        // The repeats expand to the full 64 by 256 cells.
        EXPECT_EQ(page.rowCount(), 64);
        EXPECT_EQ(page.columnCount(), 256);
        // The corners and one inner cell stand for the whole page.
        for (const QPoint at : {QPoint(0, 0), QPoint(255, 0), QPoint(0, 63), QPoint(255, 63), QPoint(17, 31)})
            EXPECT_EQ(page.cellText(at.x(), at.y()), c.text) << at.x() << "," << at.y();
        // 16,384 copies of 32,767 characters would be half a gigabyte.
        EXPECT_LT(page.memoryUsed(), c.maxBytes);
    }
}

// A full page of short texts is what real workbooks come to; it must load.
TEST(BoundedRead, AFullPageOfRepeatedCellsLoads)
{
    // A page the full size of an .xls sheet: 65536 rows by 256 columns of the number 1, 16,777,216
    // cells.
    const QByteArray zip = makeZip(with(minimalOds(), "content.xml",
                                        odsContent(R"(<table:table-row table:number-rows-repeated="65536"><table:table-cell table:number-columns-repeated="256" office:value-type="float" office:value="1"/></table:table-row>)")));
    Workbook book;
    WorkbookFile::readBytes(zip, book);
    const Page &page = book.page(0);
    EXPECT_EQ(page.rowCount(), 65536);
    EXPECT_EQ(page.columnCount(), 256);
    EXPECT_EQ(page.cellNumber(255, 65535), 1.0);
    EXPECT_EQ(page.cellText(255, 65535), "1");
    // The page must use under a quarter of the held-byte limit.
    EXPECT_LT(qint64(page.memoryUsed()), WorkbookFile::MaxHeldBytes / 4);
}

// Distinct long texts cannot be shared: past the limit the read stops with
// a message naming the file, and the workbook open before stays as it was.
TEST(BoundedRead, AFileThatWouldHoldMoreThanTheLimitIsRefusedByName)
{
    // Restores the held limit when the test ends, including after a failed assertion.
    struct Restore {
        qint64 old = WorkbookFile::heldLimit();
        ~Restore() { WorkbookFile::setHeldLimit(old); }
    } restore;
    // A limit of 16 MiB, so the 32 MB of texts exceed it.
    WorkbookFile::setHeldLimit(16 << 20);
    QByteArray odsRows, sst, xlsxRows;
    for (int r = 0; r < 1000; ++r) {
        // 1,000 different texts of 32,767 characters: 32 MB.
        const QByteArray tail = QByteArray::number(r);
        odsRows += R"(<table:table-row><table:table-cell><text:p><text:s text:c="32767"/>)" + tail
            + "</text:p></table:table-cell></table:table-row>";
        // Each shared string is 32000 y followed by the row number. Row r + 1 uses string r.
        sst += "<si><t>" + QByteArray(32000, 'y') + tail + "</t></si>";
        xlsxRows += "<row r=\"" + QByteArray::number(r + 1) + "\"><c t=\"s\"><v>" + QByteArray::number(r) + "</v></c></row>";
    }
    Parts xlsx = with(minimalXlsx(), "xl/sharedStrings.xml", "<sst" + kNs + ">" + sst + "</sst>");
    xlsx["xl/worksheets/sheet1.xml"] = "<worksheet" + kNs + "><sheetData>" + xlsxRows + "</sheetData></worksheet>";
    // One million empty xf entries: each group of six spaces becomes <xf/>.
    Parts styles = with(minimalXlsx(), "xl/styles.xml",
                        "<styleSheet" + kNs + "><cellXfs>" + QByteArray(1000000 * 6, ' ').replace("      ", "<xf/>") + "</cellXfs></styleSheet>");
    // Relationship rId3 points the workbook at styles.xml.
    styles["xl/_rels/workbook.xml.rels"].replace("</Relationships>",
        R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)");
    const struct {
        const char *name;
        QByteArray zip;
    } cases[] = {
        {"texts.ods", makeZip(with(minimalOds(), "content.xml", odsContent(odsRows)))},
        {"texts.xlsx", makeZip(xlsx)},
        {"styles.xlsx", makeZip(styles)},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.zip);
        f.close();
        Workbook book;
        // This content is set before the load, to show that a refused load leaves the book as it
        // was.
        book.page(0).setCellText(0, 0, "kept");
        try {
            book.loadFromFile(path);
            FAIL() << "loaded";
        } catch (const XlsError &e) {
            // The message must name the path and state the limit in MB.
            EXPECT_TRUE(e.message().contains("\"" + path + "\" is too large to open")) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("more than 16 MB")) << e.message().toStdString();
        }
        EXPECT_EQ(book.page(0).cellText(0, 0), "kept");
    }
}
