#pragma once
// How an import meets a failed row. A failure of the row alone is shown in
// an error box and the run goes on with the next row. A failure that every
// following row would meet too (no space, the connection lost, a missing
// procedure, no right to write) is asked about once: stop the run, or go on
// without a box for each further row.

#include "import/ImportInterfaces.h"

#include <QString>
#include <exception>

// The caption of the error box of a run that lost its connection.
inline QString connectionLostCaption() { return QStringLiteral("Connection lost"); }

class LastingFailures {
public:
    explicit LastingFailures(ImportPrompter *prompter) : m_prompter(prompter) {}

    // Called for each failed row; `what` names the row's item for the
    // question ("Element Type \"X\""). True when the run is to stop now.
    bool stopAfter(const std::exception &e, const QString &what);
    // Why the run stopped, after stopAfter returned true.
    const QString &cause() const { return m_cause; }
    // The one ERROR entry of a stopped run.
    QString stoppedText(const QString &what, const std::exception &e) const;

private:
    ImportPrompter *m_prompter;
    bool m_asked = false;
    QString m_cause;
};
