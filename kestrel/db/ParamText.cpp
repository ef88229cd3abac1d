/*
 * Counts the text's characters with CharCount against the parameter's capacity; a negative
 * capacity counts as no limit.
 */
#include "db/ParamText.h"

#include "common/StrUtils.h"

bool fitsParam(fb::Query &q, const QString &name, const QString &text)
{
    const int capacity = q.textCapacity(name);
    return capacity < 0 || CharCount(text) <= capacity;
}
