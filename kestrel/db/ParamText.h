#pragma once
// Text parameters that store an empty text as NULL.

#include "db/FbClient.h"

#include <QString>

// Sets `p` (a handle to a query's parameter) to `text`, or to NULL when
// `text` is empty.
inline void setTextOrNull(fb::Param p, const QString &text)
{
    if (text.isEmpty())
        p.setNull();
    else
        p.setString(text);
}
// The same for the parameter `name` of `q`.
inline void setTextOrNull(fb::Query &q, const QString &name, const QString &text)
{
    setTextOrNull(q.paramByName(name), text);
}

// Whether `text` fits parameter `name` of `q`. A lookup whose text does not
// fit cannot match anything the column holds (the engine would refuse the
// statement instead), so callers treat it as not found without a query.
bool fitsParam(fb::Query &q, const QString &name, const QString &text);
