#pragma once
// An engine error as the Firebird layer throws it, built from its status
// codes, for tests of how failures are told apart.

#include "db/FbClient.h"

#include <QStringList>
#include <vector>

inline fb::FirebirdError engineError(std::vector<std::intptr_t> codes, int osError = 0, QStringList arguments = {})
{
    fb::FirebirdError::Details d;
    d.codes = std::move(codes);
    d.osError = osError;
    d.arguments = std::move(arguments);
    return fb::FirebirdError(QStringLiteral("engine text"), d);
}
