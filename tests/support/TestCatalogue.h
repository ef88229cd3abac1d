#pragma once
// Throw-away catalogues for database tests, made from the catalogue schema
// (the same script the program ships). The first request of a test program
// builds a template once; each catalogue after that is a copy of it.
// Link the test folder with kl_testcatalogue to use this.

#include <QString>
#include <QStringList>

namespace testdb {

// Makes DIR/NAME as a fresh catalogue (with the demo rows when `demo`),
// then runs `sql`, one statement each, and returns the path.
QString makeCatalogue(const QString &dir, const QString &name = QStringLiteral("catalogue.fdb"), bool demo = false,
                      const QStringList &sql = {});

// The same with no index but the primary keys (no foreign keys either), as
// catalogues that Kestrel did not create may be.
QString makeKeysOnlyCatalogue(const QString &dir, const QString &name = QStringLiteral("catalogue.fdb"),
                              bool demo = false, const QStringList &sql = {});

// The same in the shape of support/CatalogueShape.h: a catalogue made by
// another program, on which no index on UPCASE(S_TYPENAME) can be made.
QString makeOtherProgramCatalogue(const QString &dir, const QString &name = QStringLiteral("catalogue.fdb"),
                                  bool demo = false, const QStringList &sql = {});

// Runs statements against a catalogue file, each in a transaction of its own.
// `file` may be HOST/PORT:PATH on a server, with SYSDBA's password.
void runSql(const QString &file, const QStringList &sql, const QString &password = QString());

// The single value of the first row of a query (NULL as an empty text).
QString queryValue(const QString &file, const QString &select, const QString &password = QString());

} // namespace testdb
