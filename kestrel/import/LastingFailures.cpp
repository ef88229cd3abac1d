#include "import/LastingFailures.h"

#include "common/KException.h"
#include "common/StrUtils.h"
#include "db/FailureCause.h"
#include "db/FbClient.h"

bool LastingFailures::stopAfter(const std::exception &e, const QString &what)
{
    const QString cause = lastingFailureCause(e);
    if (cause.isEmpty()) {
        showFailure(m_prompter, e);
        return false;
    }
    // Without a connection there is nothing to go on with: no question.
    const auto *fe = dynamic_cast<const fb::FirebirdError *>(&e);
    if (fe && fe->connectionLost()) {
        m_cause = cause;
        if (m_prompter)
            m_prompter->showError(connectionLostCaption(),
                                  QStringLiteral("The connection to the catalogue was lost: the import stopped at %1. "
                                                 "Rows stored before it are kept; it and the rows after it are not "
                                                 "imported.\n\n%2")
                                      .arg(what, exceptionText(e)));
        return true;
    }
    // The user chose to go on once: the following rows fail without a box.
    if (m_asked)
        return false;
    m_asked = true;
    // `what` names the item mid-sentence; here it opens one.
    QString subject = what;
    if (!subject.isEmpty())
        subject[0] = subject[0].toUpper();
    const QString question =
        QStringLiteral("%1 could not be stored: %2.\nEvery following row would fail the same way.\n\n%3\n\nStop the import?")
            .arg(subject, cause, exceptionText(e));
    if (m_prompter && !m_prompter->askStop(question))
        return false;
    m_cause = cause;
    return true;
}

QString LastingFailures::stoppedText(const QString &what, const std::exception &e) const
{
    return QStringLiteral("ERROR: Import stopped, %1: %2 and the rows after it are not imported (%3)")
        .arg(m_cause, what, OneLine(exceptionText(e)));
}
