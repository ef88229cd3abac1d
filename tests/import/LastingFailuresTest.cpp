#include "import/CommitGroups.h"
#include "import/LastingFailures.h"
#include "db/FbClient.h"
#include "support/EngineError.h"
#include "support/QtPrinters.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <ibase.h>

namespace {

class RecordingPrompter : public ImportPrompter {
public:
    void showError(const QString &, const QString &text) override { shown << text; }
    bool confirm(const QString &text) override
    {
        shown << text;
        return true;
    }
    QStringList shown;
};

} // namespace

// A group of rows whose commit was refused reads as part of the sentence
// wherever a stop names it: mid-sentence in the box and the log, at the
// start of the stop question.
TEST(LastingFailures, AGroupOfRowsIsNamedAsPartOfTheSentence)
{
    const struct {
        const char *name;
        fb::FirebirdError error;
        const char *box;
    } cases[] = {
        {"connection lost", engineError({isc_network_error, isc_net_read_err}),
         "the import stopped at the group of rows ending at row 750. Rows stored"},
        {"disk full", engineError({isc_io_error, isc_io_write_err}, ENOSPC),
         "The group of rows ending at row 750 could not be stored: there is no space"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrompter prompter;
        LastingFailures failures(&prompter);
        const QString what = groupOfRowsText(749);
        ASSERT_TRUE(failures.stopAfter(c.error, what));
        ASSERT_EQ(prompter.shown.size(), 1);
        EXPECT_TRUE(prompter.shown.first().contains(QString::fromLatin1(c.box))) << prompter.shown.first().toStdString();
        const QString logged = failures.stoppedText(what, c.error);
        EXPECT_TRUE(logged.contains(": the group of rows ending at row 750 and the rows after it are not imported"))
            << logged.toStdString();
    }
}
