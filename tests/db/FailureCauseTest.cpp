/*
 * Tests how engine failures met during an import are sorted. lastingFailureCause names the causes
 * that would stop every later row too: disk and file write failures, a lost connection, a
 * read-only catalogue, a missing privilege or a missing procedure. It gives an empty text for a
 * row's own failure and for an exception not from the engine. isCatalogueInUse picks out the lock
 * failure of a catalogue held open elsewhere. Each engine error is built by engineError from
 * status codes, an errno value and arguments.
 */
#include "db/FailureCause.h"
#include "db/FbClient.h"
#include "support/EngineError.h"
#include "support/QtPrinters.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <ibase.h>
#include <stdexcept>

// Which failures every following row of an import would meet too, and how
// they are named; the rest belong to their row.
TEST(FailureCause, LastingFailuresAreToldApartFromTheRowsOwn)
{
    // The four write-error rows share their status codes and differ only in errno, so errno picks
    // the wording, with EIO falling to the general one.
    const struct {
        const char *name;
        fb::FirebirdError error;
        const char *cause;
    } cases[] = {
        {"disk full", engineError({isc_io_error, isc_io_write_err}, ENOSPC),
         "there is no space left on the disk of the catalogue"},
        {"file size limit", engineError({isc_io_error, isc_io_write_err}, EFBIG),
         "the catalogue file cannot grow any larger"},
        {"read-only file system", engineError({isc_io_error, isc_io_write_err}, EROFS),
         "the catalogue file may not be written"},
        {"other write error", engineError({isc_io_error, isc_io_write_err}, EIO),
         "the catalogue file cannot be read or written"},
        {"connection lost", engineError({isc_network_error, isc_net_read_err}), "the connection to the catalogue is lost"},
        {"shut down", engineError({isc_att_shutdown}), "the connection to the catalogue is lost"},
        {"read-only database", engineError({isc_read_only_database}), "the catalogue is read-only"},
        {"no privilege", engineError({isc_no_priv}, 0, {"INSERT", "TABLE", "T_CASE"}),
         "the user may not write to the catalogue (INSERT TABLE T_CASE)"},
        {"missing procedure", engineError({isc_dsql_error, isc_dsql_procedure_err, isc_random}, 0, {"INSERT_PIN"}),
         "the catalogue has no procedure INSERT_PIN"},
        {"a trigger's refusal", engineError({isc_except}), ""},
        {"a too long text", engineError({isc_arith_except, isc_string_truncation}), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lastingFailureCause(c.error), QString::fromLatin1(c.cause)) << c.name;
    // An exception not raised by the engine gives no cause.
    EXPECT_EQ(lastingFailureCause(std::runtime_error("not the engine's")), QString());
}

TEST(FailureCause, ACatalogueHeldByAnotherProgram)
{
    // Only the already-opened code means another program holds the file; a file that cannot be
    // found is a different failure.
    EXPECT_TRUE(isCatalogueInUse(engineError({isc_io_error, isc_already_opened}, 0, {"lock", "/x/c.fdb"})));
    EXPECT_FALSE(isCatalogueInUse(engineError({isc_io_error, isc_io_open_err}, ENOENT, {"open", "/x/c.fdb"})));
    EXPECT_FALSE(isCatalogueInUse(std::runtime_error("no")));
}
