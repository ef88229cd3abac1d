#pragma once
// The element types of one class as the selection dialogs list them: key
// pair, name, description and package text. Read once per class selection
// and kept for the next opening; held compactly (every text in one UTF-8
// buffer, one small record per element type) because a class may have
// hundreds of thousands. Names are kept in natural order: BIG-2 before
// BIG-10, letter case ignored.

#include "db/CatalogueSession.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

// Natural order of two names: runs of digits compare by their value, other
// characters by their upper case as the catalogue compares names. 0 only
// for equal texts.
int NaturalCompare(QStringView a, QStringView b);

class ClassElementTypes {
public:
    ClassElementTypes();
    ~ClassElementTypes();
    ClassElementTypes(const ClassElementTypes &) = delete;
    ClassElementTypes &operator=(const ClassElementTypes &) = delete;

    // Forgets what was read (another class chosen, a run changed the class,
    // a disconnect); gives the memory back.
    void clear();
    // Whether everything of this class was read and is kept.
    bool holds(std::uint32_t classDBId, std::uint32_t classId) const;

    // Starts reading the class in the session's main transaction, unless
    // it is kept already; nothing is read while not connected or for ID 0.
    void beginRead(CatalogueSession &session, std::uint32_t classDBId, std::uint32_t classId);
    bool reading() const { return bool(m_read); }
    // Reads on for about `budgetMs` (at least one row); the records added,
    // in natural order. On a database failure the read ends, the
    // transaction is rolled back and the exception passes on; the rows read
    // stay, but are not kept for the next opening.
    std::vector<std::uint32_t> readSome(int budgetMs);
    // Ends a read before its end (the dialog closed): what was read is not
    // kept.
    void abandonRead();

    int count() const { return int(m_rows.size()); }
    // Records in natural order of their names.
    const std::vector<std::uint32_t> &sorted() const { return m_sorted; }

    std::uint32_t dbId(std::uint32_t rec) const { return m_rows[rec].dbId; }
    std::uint32_t id(std::uint32_t rec) const { return m_rows[rec].id; }
    QString name(std::uint32_t rec) const;
    QString description(std::uint32_t rec) const;
    QString caseText(std::uint32_t rec) const;
    // The name's UTF-8 bytes (no terminator).
    QByteArrayView nameBytes(std::uint32_t rec) const;

    // Natural order of two records, ties by reading order.
    bool before(std::uint32_t a, std::uint32_t b) const;
    // Whether the name holds `upperKey` (already in upper case).
    bool nameContains(std::uint32_t rec, const std::u32string &upperKey) const;
    bool nameStartsWith(std::uint32_t rec, const std::u32string &upperKey) const;

    // Bytes held, for the memory figures.
    std::size_t bytesHeld() const;

private:
    struct Row {
        std::uint32_t dbId;
        std::uint32_t id;
        std::uint32_t text;     // offset of name NUL description NUL
        std::uint32_t caseText; // index into m_cases, 0 for none
    };
    struct Read;

    void finishRead(bool keep);
    std::uint32_t caseIndex(const QString &text);

    std::vector<Row> m_rows;
    std::vector<std::uint32_t> m_sorted;
    QByteArray m_texts;
    QStringList m_cases{QString()};
    std::unique_ptr<Read> m_read;
    std::uint32_t m_classDBId = 0;
    std::uint32_t m_classId = 0;
    bool m_complete = false;
};

// The list of the selection dialog over the records of ClassElementTypes,
// filtered by a part of the name. Columns: name, description, package.
class ElementTypeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ElementTypeListModel(const ClassElementTypes &types, QObject *parent = nullptr);

    // Shows the records of the class in natural order (after a new read
    // started or a kept class was taken).
    void reset();
    // Merges records just read (in natural order) into what is shown.
    void addRecords(const std::vector<std::uint32_t> &records);
    // Shows only names holding `text`, letter case ignored; empty shows all.
    void setFilter(const QString &text);
    const QString &filter() const { return m_filter; }

    std::uint32_t record(int row) const { return m_visible[row]; }
    // Row of the record with this key pair, or -1.
    int rowOf(std::uint32_t dbId, std::uint32_t id) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Type-ahead finds names (column 0) that start with the text typed,
    // without building a text for every row.
    QModelIndexList match(const QModelIndex &start, int role, const QVariant &value, int hits,
                          Qt::MatchFlags flags) const override;

private:
    // Replaces what is shown by `rows`, keeping the view's selection on the
    // same records.
    void show(std::vector<std::uint32_t> rows);
    bool accepts(std::uint32_t rec) const;

    const ClassElementTypes &m_types;
    std::vector<std::uint32_t> m_visible;
    QString m_filter;
    std::u32string m_upperFilter;
};
