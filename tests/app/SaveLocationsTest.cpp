// Every save of Kestrel works in a folder the user may not write (when the
// file itself may be written) and for names near the file system's limit.
#include "app/OperationLog.h"
#include "app/Settings.h"
#include "workbook/Workbook.h"
#include "support/FileBytes.h"
#include "support/QtPrinters.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One save: writes into `folder`/`name` and says whether it worked.
struct Saver {
    const char *what;
    bool fixedName; // the program chooses the name (settings)
    std::function<bool(const QString &folder, const QString &name)> save;
    QByteArray mark; // a text the saved file holds
    const char *suffix = ""; // the name ends so (the format goes by it)
};

bool saveWorkbook(const QString &path)
{
    Workbook book;
    book.addPage("Sheet1").setCellText(0, 0, "saved cell");
    try {
        book.saveToFile(path);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// Whether the file holds the saver's mark; a workbook is read back, as
// .xlsx packs its texts.
bool holdsMark(const Saver &s, const QString &path)
{
    if (QByteArray(s.suffix) != ".xlsx")
        return readBytes(path).contains(s.mark);
    try {
        Workbook book;
        book.loadFromFile(path);
        return book.page(book.pageCount() - 1).cellText(0, 0) == QString::fromUtf8(s.mark);
    } catch (const std::exception &) {
        return false;
    }
}

std::vector<Saver> savers()
{
    return {
        {"log", false,
         [](const QString &folder, const QString &name) {
             QString error;
             return TOperationLog::writeLines(folder + "/" + name, {"ERROR       saved line"}, &error);
         },
         "saved line"},
        {"settings", true,
         [](const QString &folder, const QString &) {
             TSettings s;
             s.ProgramFolder = folder + "/";
             s.DBPath = s.ImportPath = "/saved/db";
             s.LogPath = "/saved/log";
             return s.SaveSettings();
         },
         "/saved/log"},
        {"workbook", false, [](const QString &folder, const QString &name) { return saveWorkbook(folder + "/" + name); },
         "saved cell"},
        // Written in a temporary folder first, then copied over the target.
        {"workbook .xlsx", false,
         [](const QString &folder, const QString &name) { return saveWorkbook(folder + "/" + name); }, "saved cell",
         ".xlsx"},
    };
}

} // namespace

TEST(SaveLocations, LongNamesSaveEveryTime)
{
    QTemporaryDir dir;
    for (const Saver &s : savers()) {
        if (s.fixedName)
            continue;
        SCOPED_TRACE(s.what);
        const QString suffix = QString::fromLatin1(s.suffix);
        const QString name = QString(250 - suffix.size(), 'L') + suffix;
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(s.save(dir.path(), name)) << "round " << round;
        EXPECT_TRUE(holdsMark(s, dir.filePath(name)));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({name}));
        QFile::remove(dir.filePath(name));
    }
}

TEST(SaveLocations, AWritableFileInAFolderTheUserCannotWrite)
{
    if (const QString why = unprivileged::whyNot(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    for (const Saver &s : savers()) {
        SCOPED_TRACE(s.what);
        QTemporaryDir dir;
        ASSERT_TRUE(unprivileged::shutToUser(dir.path()));
        const QString name = s.fixedName ? QStringLiteral("kestrel.ini") : QStringLiteral("out.file") + s.suffix;
        writeBytes(dir.filePath(name), "");
        ASSERT_TRUE(unprivileged::giveToUser(dir.filePath(name)));
        const QString folder = dir.path();
        const std::optional<int> ok = unprivileged::run([&] { return s.save(folder, name) ? 0 : 1; });
        ASSERT_TRUE(ok.has_value());
        EXPECT_EQ(*ok, 0);
        EXPECT_TRUE(holdsMark(s, dir.filePath(name)));
    }
}
