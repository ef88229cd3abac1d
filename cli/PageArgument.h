#pragma once
// The page a command line names, the same way for every program: a whole
// number written plainly (0, 1, 2, ...) below the page count is a position;
// any other text is a caption: the first page with exactly that caption, else
// the first whose caption differs only in letter case.

#include "workbook/Workbook.h"

#include <QString>

namespace cli {

// The index of the page `text` names in `book`; -1 when it names none.
inline int pageArgument(const Workbook &book, const QString &text)
{
    bool isNumber = false;
    const int index = text.toInt(&isNumber);
    // "01", " 1" and "+1" stay captions: only the plain form is a position.
    if (isNumber && index >= 0 && index < book.pageCount() && QString::number(index) == text)
        return index;
    for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive})
        for (int i = 0; i < book.pageCount(); ++i)
            if (book.page(i).caption().compare(text, cs) == 0)
                return i;
    return -1;
}

} // namespace cli
