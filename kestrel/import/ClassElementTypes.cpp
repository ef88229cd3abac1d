/*
 * Loads the element types of one class from the catalogue in timed batches and holds them
 * compactly for a dialog list. beginRead opens the query in the session's main transaction. Each
 * readSome call takes rows until its budget is spent, packs the texts into one UTF-8 byte array
 * and merges the new record numbers into m_sorted, the natural-order index. At the end of the rows
 * finishRead commits and marks the set complete. ElementTypeListModel shows a filtered view of
 * that order and merges each batch in.
 */
#include "import/ClassElementTypes.h"

#include <QHash>
#include <algorithm>
#include <exception>

namespace {

// The LEFT JOIN keeps element types with no case. Their case columns come back NULL, and readSome
// gives them case index 0, the empty text.
const QString ElementTypesSql = QStringLiteral(
    "SELECT TET.DBID, TET.ID, TET.S_TYPENAME, TET.S_DESCRIPTION, TC.S_TYPENAME AS CASETYPENAME, "
    "TC.V_PINCOUNT AS CASEPINCOUNT FROM T_ELEMENT_TYPE TET LEFT JOIN T_CASE TC ON TET.CASEDBID = TC.DBID "
    "AND TET.CASEID = TC.ID WHERE TET.CLASSDBID = :VAR_CLASSDBID AND TET.CLASSID = :VAR_CLASSID;");

// Walks UTF-8 text one code point at a time; a broken sequence gives its
// bytes one by one, so nothing is skipped.
class CodePoints {
public:
    explicit CodePoints(QByteArrayView s) : p(reinterpret_cast<const unsigned char *>(s.data())), end(p + s.size()) {}
    bool atEnd() const { return p == end; }
    bool atDigit() const { return p != end && *p >= '0' && *p <= '9'; }
    const unsigned char *pos() const { return p; }
    void skip(std::ptrdiff_t n) { p += n; }
    char32_t next()
    {
        const unsigned char c = *p;
        int len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // A byte that starts no sequence, or a sequence cut short by the end, comes back as its
        // own value, and only that byte is consumed.
        if (len <= 1 || end - p < len) {
            ++p;
            return c;
        }
        // The lead byte keeps its low 7 - len bits, and each continuation byte adds six: C3 A9
        // gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t v = c & (0x7F >> len);
        for (int i = 1; i < len; ++i) {
            // When a byte does not continue the sequence, the lead byte comes back alone, and the
            // next call starts at the byte after it.
            if ((p[i] & 0xC0) != 0x80) {
                ++p;
                return c;
            }
            v = (v << 6) | (p[i] & 0x3F);
        }
        p += len;
        return v;
    }

private:
    const unsigned char *p;
    const unsigned char *end;
};

char32_t upper(char32_t c)
{
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    return QChar::toUpper(c);
}

int naturalCompareUtf8(QByteArrayView a, QByteArrayView b)
{
    // Returns -1, 0 or 1. Digit runs compare by value only where both sides stand at an ASCII
    // digit; everything else compares as upper-cased code points.
    CodePoints x(a), y(b);
    while (!x.atEnd() && !y.atEnd()) {
        if (x.atDigit() && y.atDigit()) {
            // Numbers by value: without leading zeros, the longer is larger,
            // else the first different digit decides.
            auto run = [](CodePoints &c) {
                while (c.atDigit() && *c.pos() == '0')
                    c.skip(1);
                const unsigned char *from = c.pos();
                while (c.atDigit())
                    c.skip(1);
                return QByteArrayView(reinterpret_cast<const char *>(from), c.pos() - from);
            };
            // "R9" sorts before "R10" because the runs "9" and "10" differ in length. "R007" and
            // "R7" give equal runs and go on; they then fall to the byte order below, where "R007"
            // comes first.
            const QByteArrayView nx = run(x), ny = run(y);
            if (nx.size() != ny.size())
                return nx.size() < ny.size() ? -1 : 1;
            if (const int c = nx.compare(ny))
                return c < 0 ? -1 : 1;
            continue;
        }
        const char32_t cx = upper(x.next()), cy = upper(y.next());
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    if (!x.atEnd() || !y.atEnd())
        return x.atEnd() ? -1 : 1;
    // Equal but for letter case or leading zeros: a fixed order still.
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::u32string upperCodePoints(QByteArrayView s)
{
    std::u32string out;
    out.reserve(s.size());
    for (CodePoints c(s); !c.atEnd();)
        out.push_back(upper(c.next()));
    return out;
}

// Whether the upper case of `s` holds `key` at its start (prefix) or
// anywhere.
bool upperHolds(QByteArrayView s, const std::u32string &key, bool prefix)
{
    if (key.empty())
        return true;
    CodePoints c(s);
    // One buffer for all rows of a search: no allocation per name.
    thread_local std::u32string text;
    text.clear();
    while (!c.atEnd()) {
        text.push_back(upper(c.next()));
        // For a prefix, only as many code points as the key holds are raised. A shorter name
        // leaves a shorter text, which cannot equal the key.
        if (prefix && text.size() == key.size())
            break;
    }
    if (prefix)
        return text == key;
    return text.find(key) != std::u32string::npos;
}

} // namespace

int NaturalCompare(QStringView a, QStringView b) { return naturalCompareUtf8(a.toUtf8(), b.toUtf8()); }

// An open read of a class: the query and where it stands.
struct ClassElementTypes::Read {
    Read(CatalogueSession &s) : session(s), query(s.MainIBDatabase, s.MainIBTransaction) {}
    CatalogueSession &session;
    fb::Query query;
    // Package texts seen so far, to their index.
    QHash<QString, std::uint32_t> cases;
};

ClassElementTypes::ClassElementTypes() = default;

ClassElementTypes::~ClassElementTypes()
{
    if (m_read)
        abandonRead();
}

void ClassElementTypes::clear()
{
    if (m_read)
        abandonRead();
    std::vector<Row>().swap(m_rows);
    std::vector<std::uint32_t>().swap(m_sorted);
    m_texts = QByteArray();
    // Case index 0 is kept for the empty text of element types without a case.
    m_cases = QStringList{QString()};
    m_classDBId = m_classId = 0;
    m_complete = false;
}

bool ClassElementTypes::holds(std::uint32_t classDBId, std::uint32_t classId) const
{
    // Only a completed read answers for a class; a read still in progress, or classId 0, never
    // does.
    return m_complete && classId != 0 && m_classDBId == classDBId && m_classId == classId;
}

void ClassElementTypes::beginRead(CatalogueSession &session, std::uint32_t classDBId, std::uint32_t classId)
{
    // A class already read whole is not read again. Any other request drops what is held, an
    // unfinished read included.
    if (holds(classDBId, classId))
        return;
    clear();
    // Without a class or a connection the set stays empty and not complete, and readSome returns
    // nothing.
    if (classId == 0 || !session.connected())
        return;
    m_classDBId = classDBId;
    m_classId = classId;
    auto read = std::make_unique<Read>(session);
    try {
        session.MainIBTransaction.start();
        read->query.setSql(ElementTypesSql);
        read->query.paramByName(QStringLiteral("VAR_CLASSDBID")).setInteger(classDBId);
        read->query.paramByName(QStringLiteral("VAR_CLASSID")).setInteger(classId);
        read->query.open();
    } catch (...) {
        read->query.close();
        session.MainIBTransaction.rollback();
        throw;
    }
    m_read = std::move(read);
}

std::vector<std::uint32_t> ClassElementTypes::readSome(int budgetMs)
{
    std::vector<std::uint32_t> added;
    if (!m_read)
        return added;
    fb::Query &q = m_read->query;
    QElapsedTimer clock;
    clock.start();
    std::exception_ptr failure;
    try {
        auto field = [&q](const char *name) { return q.fieldByName(QLatin1String(name)); };
        // The clock is read every few rows only: a row costs microseconds.
        for (int n = 0; !q.eof(); ++n) {
            // The clock is checked at n = 63, 127, 191 and so on. Unless the query ends first,
            // each call reads at least 63 rows, whatever the budget.
            if ((n & 63) == 63 && clock.elapsed() >= budgetMs)
                break;
            Row row;
            row.dbId = std::uint32_t(field("DBID").asInteger());
            row.id = std::uint32_t(field("ID").asInteger());
            // A row's name and description sit at offset row.text of m_texts, each ended by a NUL;
            // nameBytes and description read them back from there.
            row.text = std::uint32_t(m_texts.size());
            m_texts += field("S_TYPENAME").asString().toUtf8();
            m_texts += '\0';
            m_texts += field("S_DESCRIPTION").asString().toUtf8();
            m_texts += '\0';
            const fb::Field caseName = field("CASETYPENAME");
            // The case text joins the case name and the pin count, as in "DIP [Pins: 8]", and
            // caseIndex keeps each distinct text once.
            row.caseText = caseName.isNull()
                               ? 0
                               : caseIndex(QStringLiteral("%1 [Pins: %2]")
                                               .arg(caseName.asString(),
                                                    QString::number(field("CASEPINCOUNT").asInteger())));
            // A record number is the row's index in m_rows, which only grows during a read, so
            // numbers already handed out stay valid.
            added.push_back(std::uint32_t(m_rows.size()));
            m_rows.push_back(row);
            q.next();
        }
    } catch (...) {
        // Rows read before a failure are kept and merged like any others, so m_sorted still covers
        // all of m_rows.
        failure = std::current_exception();
    }
    // The batch is sorted and then merged into m_sorted with the same ordering, so m_sorted stays
    // in natural name order without re-sorting what it held. Callers get the batch back in that
    // order too.
    std::sort(added.begin(), added.end(), [this](auto a, auto b) { return before(a, b); });
    std::vector<std::uint32_t> merged;
    merged.reserve(m_sorted.size() + added.size());
    std::merge(m_sorted.begin(), m_sorted.end(), added.begin(), added.end(), std::back_inserter(merged),
               [this](auto a, auto b) { return before(a, b); });
    m_sorted.swap(merged);
    if (failure) {
        finishRead(false);
        std::rethrow_exception(failure);
    }
    if (q.eof())
        finishRead(true);
    return added;
}

void ClassElementTypes::abandonRead()
{
    try {
        finishRead(false);
    } catch (...) {
        // The dialog is closing; a failed commit of a read changes nothing.
    }
}

void ClassElementTypes::finishRead(bool keep)
{
    std::unique_ptr<Read> read = std::move(m_read);
    if (!read)
        return;
    read->query.close();
    fb::Transaction &tr = read->session.MainIBTransaction;
    if (keep) {
        tr.commit();
        m_rows.shrink_to_fit();
        m_texts.squeeze();
        m_complete = true;
    } else if (tr.inTransaction()) {
        tr.rollback();
    }
}

std::uint32_t ClassElementTypes::caseIndex(const QString &text)
{
    // Element types share packages: each text is kept once.
    auto it = m_read->cases.constFind(text);
    if (it != m_read->cases.constEnd())
        return *it;
    m_cases.append(text);
    // The new text's index is its place in m_cases. The first case gets 1, since 0 holds the empty
    // text.
    return m_read->cases.insert(text, std::uint32_t(m_cases.size() - 1)).value();
}

QByteArrayView ClassElementTypes::nameBytes(std::uint32_t rec) const
{
    const char *s = m_texts.constData() + m_rows[rec].text;
    return QByteArrayView(s, qstrlen(s));
}

QString ClassElementTypes::name(std::uint32_t rec) const { return QString::fromUtf8(nameBytes(rec)); }

QString ClassElementTypes::description(std::uint32_t rec) const
{
    const QByteArrayView n = nameBytes(rec);
    return QString::fromUtf8(n.data() + n.size() + 1);
}

QString ClassElementTypes::caseText(std::uint32_t rec) const { return m_cases.value(m_rows[rec].caseText); }

bool ClassElementTypes::before(std::uint32_t a, std::uint32_t b) const
{
    // Equal names fall back to record order, so the order is total and two rows never tie.
    const int c = naturalCompareUtf8(nameBytes(a), nameBytes(b));
    return c != 0 ? c < 0 : a < b;
}

bool ClassElementTypes::nameContains(std::uint32_t rec, const std::u32string &upperKey) const
{
    return upperHolds(nameBytes(rec), upperKey, false);
}

bool ClassElementTypes::nameStartsWith(std::uint32_t rec, const std::u32string &upperKey) const
{
    return upperHolds(nameBytes(rec), upperKey, true);
}

std::size_t ClassElementTypes::bytesHeld() const
{
    // Counts capacities, not sizes, so this is memory reserved; the cases hash of an open read is
    // not included.
    std::size_t n = m_rows.capacity() * sizeof(Row) + m_sorted.capacity() * sizeof(std::uint32_t) + m_texts.capacity();
    for (const QString &c : m_cases)
        n += c.capacity() * sizeof(QChar);
    return n;
}

// ---- The dialog's list ----

ElementTypeListModel::ElementTypeListModel(const ClassElementTypes &types, QObject *parent)
    : QAbstractTableModel(parent), m_types(types)
{
    reset();
}

void ElementTypeListModel::reset()
{
    beginResetModel();
    m_visible.clear();
    for (std::uint32_t rec : m_types.sorted())
        if (accepts(rec))
            m_visible.push_back(rec);
    endResetModel();
}

bool ElementTypeListModel::accepts(std::uint32_t rec) const
{
    return m_upperFilter.empty() || m_types.nameContains(rec, m_upperFilter);
}

void ElementTypeListModel::addRecords(const std::vector<std::uint32_t> &records)
{
    // records must already be in before order, as readSome returns them, for the merge to keep
    // m_visible sorted.
    std::vector<std::uint32_t> shown;
    for (std::uint32_t rec : records)
        if (accepts(rec))
            shown.push_back(rec);
    if (shown.empty())
        return;
    std::vector<std::uint32_t> merged;
    merged.reserve(m_visible.size() + shown.size());
    std::merge(m_visible.begin(), m_visible.end(), shown.begin(), shown.end(), std::back_inserter(merged),
               [this](auto a, auto b) { return m_types.before(a, b); });
    show(std::move(merged));
}

void ElementTypeListModel::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    const std::u32string key = upperCodePoints(text.toUtf8());
    // A longer key only narrows: look among the rows shown, not all.
    const bool narrows = !m_upperFilter.empty() && key.find(m_upperFilter) != std::u32string::npos;
    m_filter = text;
    m_upperFilter = key;
    std::vector<std::uint32_t> rows;
    if (narrows) {
        for (std::uint32_t rec : m_visible)
            if (accepts(rec))
                rows.push_back(rec);
    } else {
        for (std::uint32_t rec : m_types.sorted())
            if (accepts(rec))
                rows.push_back(rec);
    }
    show(std::move(rows));
}

void ElementTypeListModel::show(std::vector<std::uint32_t> rows)
{
    emit layoutAboutToBeChanged();
    // Persistent indexes are mapped by record, not by row. Each record's new row is found by
    // binary search in rows, which is sorted the same way, and a record no longer shown maps to an
    // invalid index.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> moved;
    moved.reserve(before.size());
    for (const QModelIndex &i : before) {
        const std::uint32_t rec = m_visible[i.row()];
        const auto at = std::lower_bound(rows.begin(), rows.end(), rec,
                                         [this](auto a, auto b) { return m_types.before(a, b); });
        moved.push_back(at != rows.end() && *at == rec ? int(at - rows.begin()) : -1);
    }
    // The new rows first: an index is only made for a row that exists.
    m_visible.swap(rows);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype k = 0; k < before.size(); ++k)
        after.append(moved[k] < 0 ? QModelIndex() : index(moved[k], before[k].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

int ElementTypeListModel::rowOf(std::uint32_t dbId, std::uint32_t id) const
{
    // A linear scan of the visible rows; it gives -1 when the type is filtered out or not read
    // yet.
    for (std::size_t r = 0; r < m_visible.size(); ++r)
        if (m_types.id(m_visible[r]) == id && m_types.dbId(m_visible[r]) == dbId)
            return int(r);
    return -1;
}

int ElementTypeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

int ElementTypeListModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : 3; }

QVariant ElementTypeListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(m_visible.size()))
        return {};
    const std::uint32_t rec = m_visible[index.row()];
    switch (index.column()) {
    case 0: return m_types.name(rec);
    case 1: return m_types.description(rec);
    case 2: return m_types.caseText(rec);
    }
    return {};
}

QVariant ElementTypeListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *names[] = {"Name", "Description", "Case"};
    return section >= 0 && section < 3 ? QString::fromLatin1(names[section]) : QVariant();
}

QModelIndexList ElementTypeListModel::match(const QModelIndex &start, int role, const QVariant &value, int hits,
                                            Qt::MatchFlags flags) const
{
    // Only a case-insensitive starts-with or contains search of display text is handled here, by
    // code point on names. Any other search goes to Qt's own match.
    const Qt::MatchFlags kind = flags & Qt::MatchTypeMask;
    if (role != Qt::DisplayRole || (kind != Qt::MatchStartsWith && kind != Qt::MatchContains) ||
        (flags & Qt::MatchCaseSensitive))
        return QAbstractTableModel::match(start, role, value, hits, flags);
    const std::u32string key = upperCodePoints(value.toString().toUtf8());
    QModelIndexList found;
    const int n = int(m_visible.size());
    const int from = start.isValid() ? start.row() : 0;
    // With MatchWrap and 10 rows, a start at 7 scans rows 7, 8, 9 and then 0 to 6; without it the
    // scan stops at row 9. A negative hits finds every match.
    const int span = (flags & Qt::MatchWrap) ? n : n - from;
    for (int k = 0; k < span && (hits < 0 || found.size() < hits); ++k) {
        const int r = (from + k) % n;
        const std::uint32_t rec = m_visible[r];
        // Only the name is tested, and each hit is returned in column 0, whatever the start
        // column.
        if (kind == Qt::MatchStartsWith ? m_types.nameStartsWith(rec, key) : m_types.nameContains(rec, key))
            found.append(index(r, 0));
    }
    return found;
}
