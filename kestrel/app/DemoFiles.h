#pragma once
// The demo catalogue and workbooks, made in a folder of the user's choice on
// the first start of an installed Kestrel.

#include <QString>
#include <QStringList>

struct TDemoFiles {
    bool catalogueCreated = false; // false: a demo.fdb was there and is kept
    QStringList copied;            // workbook names copied
    QStringList kept;              // names that were there already, left alone
};

// Where an installed Kestrel finds its demo workbooks: share/kestrel/demo
// beside the folder of the program.
QString installedDemoFolder(const QString &programFolder);

// Creates FOLDER/demo.fdb with the demo rows and copies the .xls files of
// `source` into FOLDER. Nothing there is ever replaced. Throws KException
// when the folder cannot be made or a file cannot be written.
TDemoFiles CreateDemoFiles(const QString &folder, const QString &source);

// Asks whether to make the demo files, lets the user pick the folder and
// makes them there; true when they were made. `chosenFolder` gets the
// folder (with a trailing separator).
class QWidget;
bool OfferDemoFiles(QWidget *parent, const QString &source, QString &chosenFolder);
