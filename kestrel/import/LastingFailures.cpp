#include "import/LastingFailures.h"

#include "common/KException.h"
#include "db/FailureCause.h"

namespace {

// Engine messages have several lines; a log entry has one.
QString oneLine(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return s;
}

} // namespace

bool LastingFailures::stopAfter(const std::exception &e, const QString &what)
{
    const QString cause = lastingFailureCause(e);
    if (cause.isEmpty()) {
        showFailure(m_prompter, e);
        return false;
    }
    // The user chose to go on once: the following rows fail without a box.
    if (m_asked)
        return false;
    m_asked = true;
    const QString question =
        QStringLiteral("%1 could not be stored: %2.\nEvery following row would fail the same way.\n\n%3\n\nStop the import?")
            .arg(what, cause, exceptionText(e));
    if (m_prompter && !m_prompter->askStop(question))
        return false;
    m_cause = cause;
    return true;
}

QString LastingFailures::stoppedText(const QString &what, const std::exception &e) const
{
    return QStringLiteral("ERROR: Import stopped, %1: %2 and the rows after it are not imported (%3)")
        .arg(m_cause, what, oneLine(exceptionText(e)));
}
