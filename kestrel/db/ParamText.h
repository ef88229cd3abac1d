#pragma once
// Text parameters that store an empty text as NULL.

#include "db/FbClient.h"

#include <QString>

// Sets the parameter `name` of `q` to `text`, or to NULL when `text` is empty.
inline void setTextOrNull(fb::Query &q, const QString &name, const QString &text)
{
    if (text.isEmpty())
        q.paramByName(name).setNull();
    else
        q.paramByName(name).setString(text);
}
