#pragma once
// A fixture for tests on the shared Firebird server: a catalogue made from
// the schema in a temporary folder, reached as HOST/PORT:PATH.

#include "support/TestCatalogue.h"
#include "support/TestServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class ServerCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        server = testserver::shared(&why);
        ASSERT_TRUE(server) << why.toStdString();
        ASSERT_TRUE(dir.isValid());
        remote = testserver::remoteName(*server, testdb::makeCatalogue(dir.path(), "team.fdb", true));
    }

    const testserver::Server *server = nullptr;
    QTemporaryDir dir;
    QString remote;
};
