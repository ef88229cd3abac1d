#pragma once
// Pin count verification: for every element type of a class, the number of
// its T_PIN rows against the pin count of its package; one log entry per
// element type, the whole run in one read transaction.

#include "import/ImportInterfaces.h"

#include <cstdint>

class TPinVerify {
public:
    TPinVerify(const ImportContext &ctx, std::uint32_t classDBId, std::uint32_t classId)
        : m_ctx(ctx), m_classDBId(classDBId), m_classId(classId)
    {
    }

    // The command after the log was emptied: start entry, verification,
    // items and end entries. Returns the number verified.
    int Run();
    // Number of element types verified (those finished before an error).
    int VerifyPinCounts();

private:
    ImportContext m_ctx;
    std::uint32_t m_classDBId;
    std::uint32_t m_classId;
};
