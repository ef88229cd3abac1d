/*
 * Makes the demo catalogue and workbook copies in a folder the user picks, never replacing a file
 * already there. CreateDemoFiles checks that the source holds .xls files, makes the folder,
 * creates demo.fdb only when it is absent and copies each workbook not yet present, recording in
 * TDemoFiles what it made and what it kept. OfferDemoFiles wraps it in a question, a folder
 * choice, an error box and a closing summary.
 */
#include "app/DemoFiles.h"

#include "common/KException.h"
#include "db/CatalogueSchema.h"
#include "db/ExceptionBox.h"
#include "ui/ModalSeam.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString installedDemoFolder(const QString &programFolder)
{
    // cleanPath folds the "..": a program folder of /opt/kestrel/bin gives
    // /opt/kestrel/share/kestrel/demo.
    return QDir::cleanPath(QDir(programFolder).filePath(QStringLiteral("../share/kestrel/demo")));
}

TDemoFiles CreateDemoFiles(const QString &folder, const QString &source)
{
    TDemoFiles done;
    // Checked first, so that a broken installation leaves nothing behind.
    const QStringList books = QDir(source).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
    if (books.isEmpty())
        throw KException(QStringLiteral("No demo workbooks found in \"%1\".").arg(source));
    if (!QDir().mkpath(folder))
        throw KException(QStringLiteral("The folder \"%1\" cannot be made.").arg(folder));
    const QDir to(folder);
    const QString catalogue = to.filePath(QStringLiteral("demo.fdb"));
    if (!QFileInfo::exists(catalogue)) {
        catalogue::createCatalogue(catalogue, true);
        done.catalogueCreated = true;
    }
    for (const QString &name : books) {
        const QString target = to.filePath(name);
        if (QFileInfo::exists(target)) {
            done.kept << name;
            continue;
        }
        QFile from(QDir(source).filePath(name));
        // A failing copy throws with the catalogue and the copies made so far left in place; the
        // caller then gets no TDemoFiles listing them.
        if (!from.copy(target))
            throw KException(QStringLiteral("\"%1\" cannot be copied to \"%2\": %3").arg(name, folder, from.errorString()));
        // The installed copy is read-only; the user's copy is for editing.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        done.copied << name;
    }
    return done;
}

bool OfferDemoFiles(QWidget *parent, const QString &source, QString &chosenFolder)
{
    const QString caption = QStringLiteral("Kestrel");
    if (modal::question(parent, caption,
                        QStringLiteral("Welcome to Kestrel. Create the demo catalogue and copy the demo workbooks "
                                       "into a folder of your choice?"))
        != QMessageBox::Yes)
        return false;
    const QString folder = modal::chooseFolder(parent, QStringLiteral("Folder for the demo files"), QDir::homePath());
    if (folder.isEmpty())
        return false;
    TDemoFiles done;
    // Any std::exception, a KException included, ends in an error box and false, with chosenFolder
    // not set.
    try {
        done = CreateDemoFiles(folder, source);
    } catch (const std::exception &e) {
        showExceptionBox(parent, e);
        return false;
    }
    chosenFolder = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    // The summary always lists demo.fdb first, whether made or found; the note below is added when
    // it was found or any workbook was.
    QString text = QStringLiteral("The demo files are in \"%1\": %2")
                       .arg(folder, (QStringList(QStringLiteral("demo.fdb")) + done.copied + done.kept).join(", "));
    if (!done.catalogueCreated || !done.kept.isEmpty())
        text += QStringLiteral(" (files that were there already are kept as they were)");
    text += QStringLiteral(".\nConnect DB and Open XLS start in this folder.");
    modal::information(parent, caption, text);
    return true;
}
