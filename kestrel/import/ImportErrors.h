#pragma once
// How the pin, case and verification runs show a failed unit of work: the
// exception's class name as caption, its message as text.

#include "common/KException.h"
#include "import/ImportInterfaces.h"

#include <exception>

inline void showRunError(ImportPrompter *prompter, const std::exception &e)
{
    if (!prompter)
        return;
    if (const auto *k = dynamic_cast<const KException *>(&e))
        prompter->showError(k->className(), k->message());
    else
        prompter->showError(QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
}

// The entry that ends a run the user stopped, as every import writes it:
// ATTENTION, at the last row done.
inline QString stoppedAfterRowText(int row)
{
    return QStringLiteral("Import stopped by the user after row %1").arg(row);
}
