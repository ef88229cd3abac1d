/*
 * Operations on an element type work list whose TDataList the caller holds: adding a DBID/ID pair
 * once, with its texts cut to their capacities, finding, removing by pair or by index, clearing,
 * counting, and rendering the items as text or as copies. Each walk starts at First and advances
 * the list's one cursor with Next. Any of these calls therefore moves the cursor of a walk already
 * in progress over the same list. TOwnedElementTypeList ties the same operations to a list it
 * keeps itself.
 */
#include "import/ElementTypeList.h"

#include "common/StrUtils.h"

bool TElementTypeWorkList::AddElementTypeToETList(const QString &AElementTypeName, std::uint32_t AElementTypeDBId,
                                                  std::uint32_t AElementTypeId, const QString &ACaseDetails)
{
    // DBID 0 is accepted, but ID 0 is not. The duplicate check runs last and leaves the cursor on
    // the match or at the end.
    if (AElementTypeName.isEmpty() || AElementTypeId == 0 ||
        FindElementTypeByIdInETList(AElementTypeDBId, AElementTypeId))
        return false;
    auto *item = new TETListItem;
    item->ElementTypeDBId = AElementTypeDBId;
    item->ElementTypeId = AElementTypeId;
    item->TypeName = CutText(AElementTypeName, TETListItem::TypeNameCapacity);
    item->CaseDetails = CutText(ACaseDetails, TETListItem::CaseDetailsCapacity);
    m_list.Add(item);
    return true;
}

bool TElementTypeWorkList::FindElementTypeByIdInETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId)
{
    if (m_list.Empty())
        return false;
    m_list.First();
    while (!m_list.Eof()) {
        const auto *item = static_cast<const TETListItem *>(m_list.CurrentItemData());
        if (item->ElementTypeDBId == AElementTypeDBId && item->ElementTypeId == AElementTypeId)
            return true;
        m_list.Next();
    }
    return false;
}

bool TElementTypeWorkList::RemoveElementTypeByIdFromETList(std::uint32_t AElementTypeDBId,
                                                           std::uint32_t AElementTypeId)
{
    if (m_list.Empty())
        return false;
    // The index is counted alongside the cursor because Delete takes a position. A match on the
    // third item gives Delete(2).
    int index = 0;
    m_list.First();
    while (!m_list.Eof()) {
        const auto *item = static_cast<const TETListItem *>(m_list.CurrentItemData());
        if (item->ElementTypeDBId == AElementTypeDBId && item->ElementTypeId == AElementTypeId) {
            m_list.Delete(index);
            return true;
        }
        m_list.Next();
        ++index;
    }
    return false;
}

bool TElementTypeWorkList::RemoveElementTypeByIndexFromETList(int AIndex)
{
    // The Empty test comes before Count, so Count is never read on an empty list.
    if (AIndex < 0 || m_list.Empty() || AIndex >= m_list.Count())
        return false;
    m_list.Delete(AIndex);
    return true;
}

void TElementTypeWorkList::ClearETList()
{
    if (!m_list.Empty())
        m_list.Clear();
}

int TElementTypeWorkList::GetElementTypeCount() const { return m_list.Empty() ? 0 : m_list.Count(); }

QString TElementTypeWorkList::GetElementTypeListStr(bool ADetails)
{
    QString text;
    if (m_list.Empty())
        return text;
    bool first = true;
    m_list.First();
    while (!m_list.Eof()) {
        const auto *item = static_cast<const TETListItem *>(m_list.CurrentItemData());
        // The separator goes only between lines, so two items give "A\r\nB" with no trailing
        // break.
        if (!first)
            text += QLatin1String("\r\n");
        first = false;
        text += ETListLine(*item, ADetails);
        m_list.Next();
    }
    return text;
}

QString TElementTypeWorkList::ETListLine(const TETListItem &item, bool ADetails)
{
    if (!ADetails)
        return item.TypeName;
    // DBID 3, ID 17, name "X" and case "SO8" give "[3:17] X (SO8)". An empty case adds no
    // brackets.
    QString line = QStringLiteral("[%1:%2] ").arg(item.ElementTypeDBId).arg(item.ElementTypeId) + item.TypeName;
    if (!item.CaseDetails.isEmpty())
        line += QLatin1String(" (") + item.CaseDetails + QLatin1Char(')');
    return line;
}

QList<TETListItem> TElementTypeWorkList::items()
{
    QList<TETListItem> out;
    if (m_list.Empty())
        return out;
    m_list.First();
    while (!m_list.Eof()) {
        // Each record is copied by value, so the result stays valid after the list is changed or
        // cleared.
        out.append(*static_cast<const TETListItem *>(m_list.CurrentItemData()));
        m_list.Next();
    }
    return out;
}

TOwnedElementTypeList::TOwnedElementTypeList() { OwnRecords(m_list); }
