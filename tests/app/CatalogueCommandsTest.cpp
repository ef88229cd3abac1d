/*
 * Exercises the Connect, Disconnect and Select Class commands of the main window against catalogue
 * files that testdb builds in a temporary directory. ScriptedRunner answers each file dialog and
 * message box in the order they were queued and records every one it saw. Tests can therefore
 * check which boxes appeared, in what order, and that no queued answer was left over. snapshot
 * gathers the on/off state of every watched command and both status panel texts into one map, so
 * comparing two snapshots reveals any command or panel an action changed. connectTo passes through
 * the Open DataBase dialog twice, so each call adds two entries to the runner's record.
 */
#include "app/CommandRules.h"
#include "app/ufrmMain.h"
#include "db/ufrmSelectClass.h"
#include "support/ScriptedRunner.h"
#include "support/TestCatalogue.h"
#include "support/WindowSteps.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The connection and class commands whose enabled state the snapshots compare; classCommands()
// supplies the ones the tests expect to be on only after a class is selected.
const QStringList kWatched = QStringList{"Connect_ToolButton", "mmiConnect", "Disconnect_ToolButton", "mmiDisconnect",
                                         "SelectClass_ToolButton", "Import_ToolButton", "CreatePattern_ToolButton"} +
                             classCommands();

// The enabled state of every command these commands touch, and the panels.
QMap<QString, QString> snapshot(TfrmMain &w)
{
    QMap<QString, QString> s;
    for (const QString &name : kWatched)
        s[name] = windowsteps::enabled(w, name) ? "on" : "off";
    // Panel 0 carries the connection and panel 1 the selected class, so a stray change to either
    // shows up in a map comparison.
    s["panel0"] = w.StatusPanels[0]->text();
    s["panel1"] = w.StatusPanels[1]->text();
    return s;
}

class CatalogueCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets its own window and directory, and DBPath points at that directory so the
        // Open DataBase dialog starts there.
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<TfrmMain>(dir.path());
        window->settings().DBPath = dir.path();
    }
    // Chooses `file` in the Open DataBase dialog, which starts in DBPath.
    void connectTo(const QString &file)
    {
        // The first Connect only checks the dialog's title, start folder and filter and then
        // rejects it, which the cancel test shows changes nothing; the second Connect picks the
        // file.
        script.then([this](QDialog &d) {
            auto &fd = dynamic_cast<QFileDialog &>(d);
            EXPECT_EQ(fd.windowTitle(), "Open DataBase");
            EXPECT_EQ(fd.directory().absolutePath(), QDir(dir.path()).absolutePath());
            EXPECT_EQ(fd.nameFilters(), QStringList{"Corvane DB (*.fdb)"});
            d.reject();
        });
        window->Connect_ToolButtonClick(); // a look at the dialog only
        script.thenFile(file);
        window->Connect_ToolButtonClick();
    }
    void selectClass(const QString &name)
    {
        windowsteps::selectClass(*window, script, name);
    }
    // True when the named command reads "on" in a fresh snapshot.
    bool on(const QString &name) { return snapshot(*window)[name] == "on"; }

    QTemporaryDir dir;
    ScriptedRunner script;
    std::unique_ptr<TfrmMain> window;
};

} // namespace

TEST_F(CatalogueCommandsTest, CancelledFileDialogChangesNothing)
{
    const auto before = snapshot(*window);
    script.thenEscape();
    window->Connect_ToolButtonClick();
    EXPECT_EQ(snapshot(*window), before);
    EXPECT_FALSE(window->dbConnected());
}

TEST_F(CatalogueCommandsTest, AcceptedConnectEnablesTheConnectionCommands)
{
    connectTo(testdb::makeCatalogue(dir.path(), "demo.fdb", true));
    EXPECT_TRUE(window->dbConnected());
    EXPECT_EQ(window->StatusPanels[0]->text(), "Connected to demo.fdb");
    for (const char *name : {"Disconnect_ToolButton", "mmiDisconnect", "SelectClass_ToolButton", "Import_ToolButton"})
        EXPECT_TRUE(on(name)) << name;
    for (const QString &name : QStringList{"Connect_ToolButton", "mmiConnect", "CreatePattern_ToolButton"} + classCommands())
        EXPECT_FALSE(on(name)) << name.toStdString();
    EXPECT_EQ(script.seen().size(), 2); // the two file dialogs, no box
}

TEST_F(CatalogueCommandsTest, RejectedConnectLeavesNothingOpen)
{
    // Setting BUILDVERSION to 4 gives a catalogue that the connect step refuses as an unsupported
    // version.
    const QString file = testdb::makeCatalogue(dir.path(), "old.fdb", false,
                                               {"UPDATE SYS_VAR SET V_INTEGER = 4 WHERE S_PARAM = 'BUILDVERSION'"});
    const auto before = snapshot(*window);
    script.thenFile(file);
    script.thenMessage(QMessageBox::Ok);
    window->Connect_ToolButtonClick();
    // Only the file dialog and the error box appear, in that order.
    EXPECT_EQ(script.seen(), QStringList({"Open DataBase", "Error|Unsupported DataBase version"}));
    EXPECT_FALSE(window->dbConnected());
    EXPECT_TRUE(on("Connect_ToolButton"));
    EXPECT_FALSE(on("Disconnect_ToolButton"));
    EXPECT_EQ(snapshot(*window), before);
    // The file is free: another attachment opens it and it can be deleted.
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM SYS_VAR"), "4");
    EXPECT_TRUE(QFile::remove(file));
}

TEST_F(CatalogueCommandsTest, RefusedFilesShowTheirBoxesInOrderAndChangeNothing)
{
    // A 4096-byte file of 'j' bytes has a catalogue's name but not its content, so opening it
    // brings a catalogue error box and then the window's own connect error.
    const QString junk = dir.filePath("junk.fdb");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'j'));
    }
    struct Case {
        QString file;
        QStringList boxes; // after the file dialog; a leading "*" matches any text
    };
    const Case cases[] = {
        // The dialog takes a name that does not exist; the check is ConnectDB's.
        {dir.filePath("missing.fdb"), {"Error|DB File not found"}},
        {junk, {"Catalogue error|*", "Error|Unable to connect to DataBase"}},
        {testdb::makeCatalogue(dir.path(), "extra.fdb", false, {"CREATE TABLE T_EXTRA (ID INTEGER)"}),
         {"Error|Unsupported DataBase"}},
    };
    const auto before = snapshot(*window);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // The count is taken before the case runs so that only this case's boxes are read; the +1
        // below skips the file dialog's own entry.
        const int seenBefore = int(script.seen().size());
        script.thenFile(c.file);
        for (int i = 0; i < c.boxes.size(); ++i)
            script.thenMessage(QMessageBox::Ok);
        window->Connect_ToolButtonClick();
        // No queued answer may be left over, so a case that shows fewer boxes than expected also
        // fails here.
        EXPECT_EQ(script.pending(), 0);
        const QStringList boxes = script.seen().mid(seenBefore + 1);
        ASSERT_EQ(boxes.size(), c.boxes.size()) << boxes.join('\n').toStdString();
        for (int i = 0; i < boxes.size(); ++i) {
            // A pattern ending in '*' is compared as a prefix with the star removed, so only the
            // title part of that box is fixed.
            if (c.boxes[i].endsWith('*'))
                EXPECT_TRUE(boxes[i].startsWith(c.boxes[i].chopped(1))) << boxes[i].toStdString();
            else
                EXPECT_EQ(boxes[i], c.boxes[i]);
        }
        EXPECT_FALSE(window->dbConnected());
        // Every refused file must leave the commands and panels exactly as they were before the
        // loop.
        EXPECT_EQ(snapshot(*window), before);
    }
}

// The box says only "Unsupported DataBase"; which tables are wrong is in
// the log, which the window then shows at the first of those entries.
TEST_F(CatalogueCommandsTest, AnUnsupportedCatalogueShowsTheLogThatNamesItsTables)
{
    const QString extra = testdb::makeCatalogue(dir.path(), "extra.fdb", false, {"CREATE TABLE T_EXTRA (ID INTEGER)"});
    // The log starts hidden, so finding it shown afterwards proves the refused connect opened it.
    ASSERT_FALSE(window->Log_ToolButton->isChecked());
    script.thenFile(extra);
    script.thenMessage(QMessageBox::Ok);
    window->Connect_ToolButtonClick();
    EXPECT_EQ(script.pending(), 0);
    EXPECT_FALSE(window->dbConnected());
    EXPECT_TRUE(window->Log_ToolButton->isChecked());
    // Page 1 of MainPagesNotebook is the log's page, and it must be the current one.
    EXPECT_EQ(window->MainPagesNotebook->currentIndex(), 1);
    const QModelIndex current = window->Log_ListView->currentIndex();
    ASSERT_TRUE(current.isValid());
    // Column 3 of the current log row holds the message text that names the unexpected table.
    const QString text = current.siblingAtColumn(3).data().toString();
    EXPECT_TRUE(text.startsWith("Unsupported DataBase: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("T_EXTRA")) << text.toStdString();
}

TEST_F(CatalogueCommandsTest, SelectingAClassShowsItAndEnablesTheClassCommands)
{
    // Two classes are inserted so the Cancel step below has another row to move the selection to.
    connectTo(testdb::makeCatalogue(dir.path(), "c.fdb", false,
                                    {"INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 7, 'Resistors')",
                                     "INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (1, 8, 'Capacitors')"}));
    selectClass("Resistors");
    // The panel shows the name, then the DBID and ID as stored in T_CLASS, here 1 and 7.
    EXPECT_EQ(window->StatusPanels[1]->text(), "Class: Resistors [DBID 1; ID 7]");
    EXPECT_TRUE(window->SelectClass());
    EXPECT_EQ(window->SelectClassDBId(), 1u);
    EXPECT_EQ(window->SelectClassId(), 7u);
    EXPECT_EQ(window->SelectClassName(), "Resistors");
    for (const QString &name : QStringList{"CreatePattern_ToolButton", "Import_ToolButton"} + classCommands())
        EXPECT_TRUE(on(name)) << name.toStdString();

    // OK without touching the list, then Cancel after touching another class:
    // nothing changes either time, the work list included.
    window->ElementTypeList().Add(new TDataListRecord);
    // The single record added to the work list shows whether a dialog that changes nothing still
    // empties it.
    const auto chosen = snapshot(*window);
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) { d.OkBtn->click(); });
    window->SelectClass_ToolButtonClick();
    script.thenDialog<TfrmSelectClass>([](TfrmSelectClass &d) {
        // Row 1 is Capacitors; Escape leaves the dialog after that move, and the move must not
        // select that class.
        d.ClassList_ListView->setCurrentItem(d.ClassList_ListView->topLevelItem(1));
        QTest::keyClick(d.ClassList_ListView, Qt::Key_Escape);
    });
    window->SelectClass_ToolButtonClick();
    EXPECT_EQ(snapshot(*window), chosen);
    EXPECT_EQ(window->SelectClassId(), 7u);
    EXPECT_EQ(window->ElementTypeList().Count(), 1);

    // Choosing a class again, even the same one, empties the work list.
    selectClass("Resistors");
    EXPECT_TRUE(window->ElementTypeList().Empty());
}

TEST_F(CatalogueCommandsTest, ClassNameIsShownAsItStands)
{
    connectTo(testdb::makeCatalogue(dir.path(), "c.fdb", false,
                                    {"INSERT INTO T_CLASS (DBID, ID, S_NAME) VALUES (2, 9, 'Filters %1 %2')"}));
    // A name holding %1 and %2 would be rewritten if it passed through chained QString::arg calls
    // as a template, so the panel must show it unchanged.
    selectClass("Filters %1 %2");
    EXPECT_EQ(window->StatusPanels[1]->text(), "Class: Filters %1 %2 [DBID 2; ID 9]");
}

TEST_F(CatalogueCommandsTest, DisconnectEndsTheSelectionAndANewConnectDoesNotRestoreIt)
{
    const QString file = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
    connectTo(file);
    // The demo catalogue built with the true flag holds a class Diodes whose ID, as checked below,
    // is 3.
    selectClass("Diodes");
    window->ElementTypeList().Add(new TDataListRecord);
    window->Disconnect_ToolButtonClick();
    EXPECT_TRUE(window->ElementTypeList().Empty());
    EXPECT_FALSE(window->dbConnected());
    EXPECT_FALSE(window->SelectClass());
    EXPECT_EQ(window->SelectClassId(), 3u); // keys and name stay
    EXPECT_EQ(window->SelectClassName(), "Diodes");
    // Both panels are cleared on disconnect, even though the class keys are kept.
    EXPECT_EQ(window->StatusPanels[0]->text(), "");
    EXPECT_EQ(window->StatusPanels[1]->text(), "");
    for (const QString &name : QStringList{"CreatePattern_ToolButton", "SelectClass_ToolButton", "Disconnect_ToolButton"} +
                                   classCommands())
        EXPECT_FALSE(on(name)) << name.toStdString();
    EXPECT_TRUE(on("Connect_ToolButton"));
    EXPECT_TRUE(QFile::remove(file)); // released

    // After connecting to a second catalogue of the same kind SelectClass stays false, so the
    // earlier choice is not applied to it.
    connectTo(testdb::makeCatalogue(dir.path(), "demo2.fdb", true));
    EXPECT_FALSE(window->SelectClass());
    EXPECT_FALSE(on("CreatePattern_ToolButton"));
    EXPECT_EQ(window->StatusPanels[1]->text(), "");
}

TEST_F(CatalogueCommandsTest, ClosingTheWindowDisconnectsWithoutTouchingTheCommands)
{
    const QString file = testdb::makeCatalogue(dir.path(), "demo.fdb", true);
    connectTo(file);
    const auto before = snapshot(*window);
    // close() disconnects; afterwards the only expected difference is panel 0 being emptied.
    window->close();
    EXPECT_FALSE(window->dbConnected());
    auto after = snapshot(*window);
    EXPECT_EQ(after["panel0"], "");
    // Panel 0 is copied back to its earlier text so the remaining comparison shows that every
    // command state is untouched.
    after["panel0"] = before["panel0"];
    EXPECT_EQ(after, before);
    EXPECT_TRUE(QFile::remove(file));
}

// A catalogue without the name indexes: Connect asks once, creates them only
// on Yes, and a No is not asked again for that catalogue.
TEST_F(CatalogueCommandsTest, MissingNameIndexesAreOfferedOnceAndMadeOnlyOnYes)
{
    // Lists, sorted and comma-joined, the tables that have an active expression index; an empty
    // string means there are none.
    const auto indexes = [](const QString &file) {
        return testdb::queryValue(file, "SELECT LIST(TRIM(RDB$RELATION_NAME), ',') FROM (SELECT RDB$RELATION_NAME "
                                        "FROM RDB$INDICES WHERE RDB$EXPRESSION_SOURCE IS NOT NULL AND "
                                        "COALESCE(RDB$INDEX_INACTIVE, 0) = 0 ORDER BY 1)");
    };
    const QString declined = testdb::makeKeysOnlyCatalogue(dir.path(), "no.fdb", true);
    const QString accepted = testdb::makeKeysOnlyCatalogue(dir.path(), "yes.fdb", true);
    // Each row runs one Connect and gives the answer to use if asked, whether the question is
    // expected, and which tables should be indexed after Disconnect.
    const struct {
        QString file;
        QMessageBox::StandardButton answer;
        bool asked;
        QString after;
    } cases[] = {
        {declined, QMessageBox::No, true, ""},
        {declined, QMessageBox::No, false, ""}, // remembered
        {accepted, QMessageBox::Yes, true, "T_CASE,T_ELEMENT_TYPE"},
        {accepted, QMessageBox::Yes, false, "T_CASE,T_ELEMENT_TYPE"}, // there now
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const qsizetype before = script.seen().size();
        script.thenFile(c.file);
        // If the question came when it was not expected, boxes would hold one entry too many and
        // the size check below would fail.
        if (c.asked)
            script.thenMessage(c.answer);
        window->Connect_ToolButtonClick();
        ASSERT_TRUE(window->dbConnected());
        EXPECT_EQ(script.pending(), 0);
        const QStringList boxes = script.seen().mid(before + 1);
        ASSERT_EQ(boxes.size(), c.asked ? 1 : 0) << boxes.join(" / ").toStdString();
        if (c.asked) {
            EXPECT_TRUE(boxes[0].contains("Imports into large classes will be slow")) << boxes[0].toStdString();
        }
        window->Disconnect_ToolButtonClick();
        EXPECT_EQ(indexes(c.file), c.after);
    }
    // Only the catalogue answered with No is remembered; the accepted one is not listed.
    EXPECT_EQ(window->settings().NameIndexDeclined, QStringList{declined});
    // Our own catalogue has them: nothing is asked.
    const qsizetype before = script.seen().size();
    connectTo(testdb::makeCatalogue(dir.path(), "ours.fdb", true));
    // Just the two file dialogs of connectTo are recorded, so no index question was asked for a
    // catalogue that already has the indexes.
    EXPECT_EQ(script.seen().size(), before + 2);
}

// An index that cannot be made is said in a box with the engine's reason,
// and the connection stays.
TEST_F(CatalogueCommandsTest, ANameIndexThatCannotBeMadeIsReported)
{
    // Our index name taken by an index on another column.
    const QString file = testdb::makeKeysOnlyCatalogue(dir.path(), "taken.fdb", true,
                                                       {"CREATE INDEX IX_T_ELEMENT_TYPE_UPNAME ON T_ELEMENT_TYPE (S_MARKING)"});
    // Yes asks for the indexes, and Ok answers the error box that follows.
    script.thenFile(file);
    script.thenMessage(QMessageBox::Yes);
    script.thenMessage(QMessageBox::Ok);
    window->Connect_ToolButtonClick();
    EXPECT_TRUE(window->dbConnected());
    // The three entries are the file dialog, the question and the error box.
    ASSERT_EQ(script.seen().size(), 3);
    EXPECT_TRUE(script.seen()[2].startsWith("Kestrel|The indexes could not be created")) << script.seen()[2].toStdString();
    EXPECT_TRUE(script.seen()[2].contains("IX_T_ELEMENT_TYPE_UPNAME")) << script.seen()[2].toStdString();
    window->Disconnect_ToolButtonClick();
    // The blocking index is on a plain column rather than an expression, so a count of zero shows
    // that none of the name indexes was made.
    EXPECT_EQ(testdb::queryValue(file, "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$EXPRESSION_SOURCE IS NOT NULL"), "0");
    // Not declined: asked again at the next Connect.
    EXPECT_TRUE(window->settings().NameIndexDeclined.isEmpty());
}
