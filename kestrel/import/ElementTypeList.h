#pragma once
// The element type work list: the element types that one multiple pin import
// fills from one pin sheet. The main window owns the TDataList (and releases
// its items); these are the operations on it.

#include "common/DataList.h"

#include <QList>
#include <QString>
#include <cstdint>

// One element type of the work list.
struct TETListItem : TDataListRecord {
    static constexpr int TypeNameCapacity = 128;
    static constexpr int CaseDetailsCapacity = 255;

    std::uint32_t ElementTypeDBId = 0;
    std::uint32_t ElementTypeId = 0;
    QString TypeName;    // never empty, at most TypeNameCapacity characters
    QString CaseDetails; // at most CaseDetailsCapacity characters
};

// What the Select Element Type dialog hands back; the empty result is 0, 0
// and two empty texts.
struct TElementTypeSelection {
    std::uint32_t DBId = 0;
    std::uint32_t Id = 0;
    QString TypeName;
    QString CaseDetails;
};

class TElementTypeWorkList {
public:
    explicit TElementTypeWorkList(TDataList &list) : m_list(list) {}

    // Appends when the name is not empty, the ID is not 0 and the pair is not
    // listed yet; the texts are cut to their capacities.
    bool AddElementTypeToETList(const QString &AElementTypeName, std::uint32_t AElementTypeDBId,
                                std::uint32_t AElementTypeId, const QString &ACaseDetails);
    // Leaves the list's cursor on the match, or at the end.
    bool FindElementTypeByIdInETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId);
    bool RemoveElementTypeByIdFromETList(std::uint32_t AElementTypeDBId, std::uint32_t AElementTypeId);
    bool RemoveElementTypeByIndexFromETList(int AIndex);
    void ClearETList();
    int GetElementTypeCount() const;
    // One line per item, CR LF between lines: ETListLine of each.
    QString GetElementTypeListStr(bool ADetails);
    // An item's line: "[DBID:ID] name (case)" with details, the bare name
    // without.
    static QString ETListLine(const TETListItem &item, bool ADetails);

    // A copy of the items in list order, for a run that walks them while the
    // list itself may be touched.
    QList<TETListItem> items();

    TDataList &list() { return m_list; }

private:
    TDataList &m_list;
};

// A work list with its own TDataList that releases its items, for callers
// without a main window (the batch program, tests).
class TOwnedElementTypeList {
public:
    TOwnedElementTypeList();
    TOwnedElementTypeList(const TOwnedElementTypeList &) = delete;
    TOwnedElementTypeList &operator=(const TOwnedElementTypeList &) = delete;

    TElementTypeWorkList &ops() { return m_ops; }
    TDataList &list() { return m_list; }

private:
    TDataList m_list;
    TElementTypeWorkList m_ops{m_list};
};
