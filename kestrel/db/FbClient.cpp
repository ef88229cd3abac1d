/*
 * Wraps the Firebird OO client interface in value types. Database owns the attachment and a cache
 * of prepared statements keyed by SQL text; Transaction and Query register themselves with their
 * Database and Transaction, so that a detach first rolls back every transaction and a commit or
 * rollback first closes every cursor. A Query turns :NAME parameters into positional ones and
 * binds them through widened message layouts, so that all conversion of values happens in the to*
 * helpers. Engine failures leave through Status as FirebirdError carrying their codes, OS error
 * and text arguments.
 */
#include "FbClient.h"

#include "CatalogueName.h"

#include <firebird/Interface.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Firebird;

namespace fb {

namespace {

// Why the embedded engine may not run (an unsafe lock folder); empty when it may.
QString &lockFolderProblem()
{
    // Written once by prepareEnvironment and read by requireLockFolder before each embedded
    // attachment.
    static QString problem;
    return problem;
}

// The embedded engine keeps its lock and shared-memory files in one folder.
// Its default, /tmp/firebird, is made by whoever uses the engine first, so
// every user gets a folder only they can own, unless the environment names
// one.
void prepareEnvironment()
{
    // A lock folder named by the user in the environment is used as it is and never checked.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    QString why;
    // For example, uid 1000 with runtime folder /run/user/1000 yields /run/user/1000/firebird.
    // When no folder qualifies, the variable is left unset and the reason is stored, so that later
    // embedded attachments refuse to run.
    const QString dir =
        chooseLockFolder(qgetenv("XDG_RUNTIME_DIR"), QDir::tempPath(), ::geteuid(), &why);
    if (dir.isEmpty()) {
        lockFolderProblem() = why;
        return;
    }
    qputenv("FIREBIRD_LOCK", QFile::encodeName(dir));
}

IMaster *master()
{
    // The lambda runs once per process, so the environment is prepared before the engine's master
    // interface is first fetched.
    static IMaster *m = [] {
        prepareEnvironment();
        return fb_get_master_interface();
    }();
    return m;
}

// An embedded attachment without a safe lock folder would share its locks
// with whoever made the folder; a server catalogue does not use it.
void requireLockFolder(const QString &fileName)
{
    // Called only for its side effect: it makes sure prepareEnvironment has run and that
    // lockFolderProblem is filled in.
    master();
    // A remote name (HOST[/PORT]:PATH) attaches through a server and is allowed even when no safe
    // local folder was found.
    if (!lockFolderProblem().isEmpty() && !CatalogueName::parse(fileName).remote)
        throw FirebirdError(lockFolderProblem());
}

// Empty when `path` is a folder of `uid` alone, not a link; otherwise why not.
QString privateFolderProblem(const QString &path, uid_t uid)
{
    struct stat st {};
    // lstat rather than stat, so that a symbolic link is reported as a link instead of being
    // followed to a folder it points at.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("it cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("it is not a folder");
    if (st.st_uid != uid)
        return QStringLiteral("it belongs to another user (uid %1)").arg(st.st_uid);
    // Only exactly 0700 passes: for example, a folder made with mode 0755 is reported as "mode
    // 755, not 700".
    if ((st.st_mode & 0777) != 0700)
        return QStringLiteral("other users may use it (mode %1, not 700)")
            .arg(QString::number(st.st_mode & 0777, 8));
    return QString();
}

// Makes `path` as a folder of `uid` alone unless something is there already,
// then checks what is there.
QString makePrivateFolder(const QString &path, uid_t uid)
{
    const QByteArray name = QFile::encodeName(path);
    // The umask must not widen or narrow what is made; chmod only what was made here.
    if (::mkdir(name.constData(), 0700) == 0)
        ::chmod(name.constData(), 0700);
    return privateFolderProblem(path, uid);
}

} // namespace

QString chooseLockFolder(const QByteArray &runtimeDir, const QString &tempDir, uid_t uid, QString *why)
{
    // The session's runtime folder is the user's alone by design; checked
    // all the same, and a folder that fails is passed over.
    if (!runtimeDir.isEmpty()) {
        const QString runtime = QFile::decodeName(runtimeDir);
        // The runtime folder itself must already be private; only then is its firebird subfolder
        // made or accepted.
        if (privateFolderProblem(runtime, uid).isEmpty()) {
            const QString dir = runtime + QStringLiteral("/firebird");
            if (makePrivateFolder(dir, uid).isEmpty())
                return dir;
        }
    }
    // The fallback carries the uid in its name, such as /tmp/firebird-1000, so that users do not
    // share one folder.
    const QString dir = tempDir + QStringLiteral("/firebird-") + QString::number(uid);
    const QString problem = makePrivateFolder(dir, uid);
    if (problem.isEmpty())
        return dir;
    // `why` is written only when the fallback folder also fails; a rejected runtime folder on its
    // own leaves no message.
    if (why)
        *why = QStringLiteral("The folder %1 for the database engine's lock files cannot be used safely: %2. "
                              "Remove it, or name a folder of your own in FIREBIRD_LOCK.")
                   .arg(dir, problem);
    return QString();
}

namespace {

// Fetched anew on each call from the cached master interface.
IUtil *util() { return master()->getUtilInterface(); }

IProvider *provider()
{
    // Kept for the life of the process: the engine's plugins stay loaded.
    static IProvider *p = master()->getDispatcher();
    return p;
}

// A status vector that turns errors into FirebirdError.
class Status {
public:
    // The raw status comes from the master interface and is disposed of in the destructor; the
    // wrapper is the object passed to each engine call.
    Status() : m_raw(master()->getStatus()), m_wrapper(m_raw) {}
    ~Status() { m_raw->dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    CheckStatusWrapper *w() { return &m_wrapper; }
    // Only the errors bit counts: a status that carries warnings alone does not fail.
    bool failed() const { return (m_wrapper.getState() & IStatus::STATE_ERRORS) != 0; }
    void check()
    {
        if (failed())
            throwError();
    }
    [[noreturn]] void throwError()
    {
        char buf[2048];
        // formatStatus writes at most 2048 bytes including the terminator, so a longer engine
        // message is cut short.
        util()->formatStatus(buf, sizeof buf, &m_wrapper);
        FirebirdError::Details details;
        // The vector is a run of (tag, value) pairs ending at isc_arg_end. Only isc_arg_cstring
        // takes three slots, a length and a pointer, which is why that case advances by 3 and
        // skips the common step of 2.
        for (const intptr_t *v = m_wrapper.getErrors(); v && *v != isc_arg_end;) {
            switch (*v) {
            case isc_arg_gds:
                details.codes.push_back(v[1]);
                break;
            case isc_arg_unix:
                // Only the first OS error number is kept, so a nested OS error later in the vector
                // does not replace it.
                if (!details.osError)
                    details.osError = int(v[1]);
                break;
            case isc_arg_string:
            case isc_arg_interpreted:
                if (v[1])
                    details.arguments << QString::fromUtf8(reinterpret_cast<const char *>(v[1]));
                break;
            case isc_arg_cstring:
                if (v[2])
                    details.arguments << QString::fromUtf8(reinterpret_cast<const char *>(v[2]), qsizetype(v[1]));
                v += 3;
                continue;
            default:
                break;
            }
            v += 2;
        }
        // Clears the wrapper's errors before throwing, so that a later check on the same Status
        // does not find the old failure again.
        m_wrapper.init();
        throw FirebirdError(QString::fromUtf8(buf).trimmed(), std::move(details));
    }

private:
    IStatus *m_raw;
    CheckStatusWrapper m_wrapper;
};

// A parameter block (DPB, TPB) under construction.
class Xpb {
public:
    // Starts an empty builder of the given kind (DPB or TPB). Each insert below is checked at
    // once, so a bad tag throws at the line that added it.
    explicit Xpb(unsigned kind)
    {
        m_b = util()->getXpbBuilder(m_st.w(), kind, nullptr, 0);
        m_st.check();
    }
    // The builder is null only when getXpbBuilder failed; the check in the constructor has then
    // already thrown.
    ~Xpb()
    {
        if (m_b)
            m_b->dispose();
    }
    Xpb(const Xpb &) = delete;
    Xpb &operator=(const Xpb &) = delete;
    void tag(unsigned char t)
    {
        m_b->insertTag(m_st.w(), t);
        m_st.check();
    }
    void str(unsigned char t, const QByteArray &v)
    {
        m_b->insertString(m_st.w(), t, v.constData());
        m_st.check();
    }
    void num(unsigned char t, int v)
    {
        m_b->insertInt(m_st.w(), t, v);
        m_st.check();
    }
    // Length and data are read only after all tags have been inserted, as open, create and start
    // do.
    unsigned length() { return m_b->getBufferLength(m_st.w()); }
    const unsigned char *data() { return m_b->getBuffer(m_st.w()); }

private:
    Status m_st;
    IXpbBuilder *m_b = nullptr;
};

// A parameter name starts with a letter or underscore and may then contain digits and "$"; ":1" is
// therefore copied as text, not taken as a parameter.
bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// kUtf8CharSet is also the value the bytesPerChar switch matches for UTF8.
constexpr int kUtf8CharSet = 4;
// The byte length given to parameters whose type the engine could not tell.
constexpr unsigned kLooseTextLength = 8192;

// Firebird dates count days from 17 November 1858; times count 1/10000 s.
constexpr qint64 kFirebirdEpochJulianDay = 2400001;

ISC_TIMESTAMP encodeTimestamp(const QDateTime &dt)
{
    // Example: 17 November 1858 00:00:01.500 is Julian day 2400001, so the date becomes 0 and 1500
    // ms become 15000 time units.
    ISC_TIMESTAMP ts;
    ts.timestamp_date = ISC_DATE(dt.date().toJulianDay() - kFirebirdEpochJulianDay);
    ts.timestamp_time = ISC_TIME(dt.time().msecsSinceStartOfDay()) * 10;
    return ts;
}

QDateTime decodeTimestamp(const ISC_TIMESTAMP &ts)
{
    const QDate d = QDate::fromJulianDay(qint64(ts.timestamp_date) + kFirebirdEpochJulianDay);
    // Dividing by 10 drops the sub-millisecond part of the engine's time, which QTime cannot hold.
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(ts.timestamp_time / 10));
    return QDateTime(d, t);
}

std::int64_t toInteger(const Value &v, const QString &what)
{
    struct V {
        const QString &what;
        // A NULL reads as 0 here; callers that must tell NULL apart check for monostate first, as
        // Query::open does.
        std::int64_t operator()(std::monostate) const { return 0; }
        std::int64_t operator()(std::int64_t x) const { return x; }
        std::int64_t operator()(double x) const
        {
            // 9.2e18 stays below the largest int64 (about 9.22e18), so llround cannot overflow. A
            // value such as 2.5 rounds away from zero, to 3.
            if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
                throw DatabaseError(QStringLiteral("%1 is out of the range of an integer (%2)").arg(x).arg(what));
            return std::llround(x);
        }
        std::int64_t operator()(bool b) const { return b ? 1 : 0; }
        std::int64_t operator()(const QString &s) const
        {
            bool ok = false;
            // Surrounding spaces are trimmed, so " 42 " converts to 42, while "4.2" is refused.
            const qint64 x = s.trimmed().toLongLong(&ok);
            if (!ok)
                throw DatabaseError(QStringLiteral("'%1' is not a valid integer value (%2)").arg(s, what));
            return x;
        }
        std::int64_t operator()(const QDateTime &) const
        {
            throw DatabaseError(QStringLiteral("A timestamp cannot be used as an integer (%1)").arg(what));
        }
        std::int64_t operator()(const Blob &) const
        {
            throw DatabaseError(QStringLiteral("A blob cannot be used as an integer (%1)").arg(what));
        }
    };
    return std::visit(V{what}, v);
}

double toFloat(const Value &v, const QString &what)
{
    struct V {
        const QString &what;
        double operator()(std::monostate) const { return 0.0; }
        double operator()(std::int64_t x) const { return double(x); }
        double operator()(double x) const { return x; }
        double operator()(bool b) const { return b ? 1.0 : 0.0; }
        double operator()(const QString &s) const
        {
            bool ok = false;
            const double x = s.trimmed().toDouble(&ok);
            if (!ok)
                throw DatabaseError(QStringLiteral("'%1' is not a valid floating point value (%2)").arg(s, what));
            return x;
        }
        double operator()(const QDateTime &) const
        {
            throw DatabaseError(QStringLiteral("A timestamp cannot be used as a number (%1)").arg(what));
        }
        double operator()(const Blob &) const
        {
            throw DatabaseError(QStringLiteral("A blob cannot be used as a number (%1)").arg(what));
        }
    };
    return std::visit(V{what}, v);
}

QString toText(const Value &v)
{
    struct V {
        QString operator()(std::monostate) const { return QString(); }
        QString operator()(std::int64_t x) const { return QString::number(x); }
        // Fifteen significant digits: for example, 0.1 prints as "0.1" rather than its longer
        // binary expansion.
        QString operator()(double x) const { return QString::number(x, 'g', 15); }
        QString operator()(bool b) const { return b ? QStringLiteral("true") : QStringLiteral("false"); }
        QString operator()(const QString &s) const { return s; }
        // The same pattern is the second form toTimestamp accepts, so a timestamp turned into text
        // reads back.
        QString operator()(const QDateTime &d) const { return d.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")); }
        // Blob bytes are read as UTF-8 text, whatever their subtype.
        QString operator()(const Blob &b) const { return QString::fromUtf8(b.data); }
    };
    return std::visit(V{}, v);
}

QDateTime toTimestamp(const Value &v, const QString &what)
{
    // NULL gives an invalid QDateTime; Query::open refuses that when binding a timestamp
    // parameter.
    if (std::holds_alternative<std::monostate>(v))
        return QDateTime();
    if (auto *d = std::get_if<QDateTime>(&v))
        return *d;
    if (auto *s = std::get_if<QString>(&v)) {
        // ISO form with milliseconds first, such as "2020-01-02T03:04:05.678"; then the
        // space-separated form.
        QDateTime d = QDateTime::fromString(s->trimmed(), Qt::ISODateWithMs);
        if (!d.isValid())
            d = QDateTime::fromString(s->trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        if (d.isValid())
            return d;
        throw DatabaseError(QStringLiteral("'%1' is not a valid timestamp (%2)").arg(*s, what));
    }
    throw DatabaseError(QStringLiteral("The value is not a timestamp (%1)").arg(what));
}

bool toBoolean(const Value &v, const QString &what)
{
    if (auto *b = std::get_if<bool>(&v))
        return *b;
    if (auto *s = std::get_if<QString>(&v)) {
        // Comparison is case-insensitive after trimming, so " TRUE " is true and an empty string
        // is false.
        const QString t = s->trimmed().toLower();
        if (t == u"true" || t == u"1")
            return true;
        if (t == u"false" || t == u"0" || t.isEmpty())
            return false;
        throw DatabaseError(QStringLiteral("'%1' is not a valid Boolean value (%2)").arg(*s, what));
    }
    // Any other type goes through toInteger: 5 is true, and the double 0.4 rounds to 0 and is
    // false.
    return toInteger(v, what) != 0;
}

} // namespace

// ---------------------------------------------------------------- errors

bool FirebirdError::connectionLost() const noexcept
{
    // These codes also head lastingFailureCause's list of lost-connection codes, which adds
    // isc_bad_db_handle.
    for (std::intptr_t c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                            isc_conn_lost, isc_att_shutdown, isc_shutdown})
        if (hasCode(c))
            return true;
    return false;
}

bool FirebirdError::lockConflict() const noexcept
{
    // Codes for which waiting or retrying the transaction can succeed, as opposed to a failure of
    // the statement itself.
    for (std::intptr_t c : {isc_deadlock, isc_lock_conflict, isc_update_conflict, isc_lock_timeout,
                            isc_concurrent_transaction})
        if (hasCode(c))
            return true;
    return false;
}

// ---------------------------------------------------------------- parsing

ParsedSql parseNamedParams(const QString &sql)
{
    // Example: "select * from t where a = :id and b = :Id" gives "select * from t where a = ? and
    // b = ?" with names {"ID", "ID"}. Names are upper-cased, so both occurrences are one
    // parameter.
    ParsedSql r;
    r.sql.reserve(sql.size());
    // Quoted text and comments are copied through unchanged, so a colon inside them never starts a
    // parameter.
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside reads as two literals in a row, which
            // copies the same way.
            qsizetype j = sql.indexOf(c, i + 1);
            // An unclosed quote, comment or line comment runs to the end of the text and is copied
            // whole.
            j = j < 0 ? n : j + 1;
            r.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'-' && next == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j + 1;
            r.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u'/' && next == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            r.sql += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == u':' && next == u':') {
            // A double colon is copied as it is and never starts a name.
            r.sql += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && isNameStart(next)) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            r.names << sql.mid(i + 1, j - i - 1).toUpper();
            r.sql += u'?';
            i = j;
        } else {
            r.sql += c;
            ++i;
        }
    }
    return r;
}

// ---------------------------------------------------------------- statements

namespace detail {

// Where one column of a widened message sits: offsets into the message buffer for its value and
// its 2-byte null flag, the widened type, and the alias or field name.
struct Column {
    unsigned type = 0;
    int subType = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    QString name;
};

// One prepared statement with the message layouts we bind and read through.
// Column types are widened once at prepare time (integers to BIGINT, scaled
// numbers to DOUBLE, CHAR to VARCHAR, dates to TIMESTAMP) so that values
// convert in one place.
struct Prepared {
    // Each Handle keeps the engine object alive with the Prepared; free() releases the statement
    // before its handle is dropped.
    Handle<IStatement> stmt;
    Handle<IMessageMetadata> inMeta;
    Handle<IMessageMetadata> outMeta;
    std::vector<Column> in;
    std::vector<Column> out;
    unsigned inLength = 0;
    unsigned outLength = 0;
    unsigned type = 0;
    // Maps both the name as written and its upper-case form to the first output column with that
    // name; a later duplicate name is only reachable by index.
    QHash<QString, int> fieldIndex;
    // The query whose cursor is open on this statement; a statement has one
    // cursor at a time.
    const void *cursorOwner = nullptr;

    bool valid() const { return bool(stmt); }
    // Called by the destructor and by Database::releaseAll, so a statement held by a Query is
    // freed on the engine side before the attachment detaches.
    void free() noexcept
    {
        inMeta.reset();
        outMeta.reset();
        if (stmt) {
            Status st;
            stmt->free(st.w());
            if (st.failed())
                stmt.reset();
            else
                stmt.forget();
        }
    }
    ~Prepared() { free(); }
};

namespace {

// Builds a metadata copy from the engine's layout with each column replaced by one of a few types,
// records each column's offsets in `cols` and sets `length` to the total message size. The engine
// converts between the declared and the widened type.
Handle<IMessageMetadata> widen(IMessageMetadata *meta, std::vector<Column> &cols, unsigned &length)
{
    Status st;
    const unsigned n = meta->getCount(st.w());
    st.check();
    Handle<IMetadataBuilder> b(meta->getBuilder(st.w()));
    st.check();
    for (unsigned i = 0; i < n; ++i) {
        // The low bit of a type marks a nullable column; it is stripped here and set again for
        // every column below, so each one has a null flag to bind NULL with.
        const unsigned type = meta->getType(st.w(), i) & ~1u;
        const int scale = meta->getScale(st.w(), i);
        const unsigned len = meta->getLength(st.w(), i);
        st.check();
        unsigned to = SQL_VARYING;
        unsigned toLen = len;
        switch (type) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A scaled number, such as NUMERIC(10,2), is read as a double: 12.34 arrives as 12.34,
            // not as 1234.
            to = scale == 0 ? SQL_INT64 : SQL_DOUBLE;
            toLen = 8;
            break;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            to = SQL_DOUBLE;
            toLen = 8;
            break;
        case SQL_TEXT:
        case SQL_VARYING:
            to = SQL_VARYING;
            break;
        case SQL_TIMESTAMP:
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIME:
            to = SQL_TIMESTAMP;
            toLen = sizeof(ISC_TIMESTAMP);
            break;
        case SQL_BLOB:
            to = SQL_BLOB;
            toLen = sizeof(ISC_QUAD);
            break;
        case SQL_BOOLEAN:
            to = SQL_BOOLEAN;
            toLen = 1;
            break;
        default:
            // Untyped parameters (`? IS NULL`) and anything exotic travel as text.
            to = SQL_VARYING;
            toLen = kLooseTextLength;
            // Only these loose columns get UTF-8 explicitly; text columns keep the character set
            // the engine reported, which bytesPerChar later reads.
            b->setCharSet(st.w(), i, kUtf8CharSet);
            break;
        }
        b->setType(st.w(), i, to | 1);
        b->setLength(st.w(), i, toLen);
        // A blob keeps its subtype, so readField can still tell a text blob (subtype 1) from
        // binary data.
        if (to != SQL_BLOB)
            b->setSubType(st.w(), i, 0);
        b->setScale(st.w(), i, 0);
        st.check();
    }
    Handle<IMessageMetadata> m(b->getMetadata(st.w()));
    st.check();
    cols.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        Column &c = cols[i];
        // Types and offsets are read back from the built metadata, not the engine's original,
        // because they describe the buffers actually passed.
        c.type = m->getType(st.w(), i) & ~1u;
        c.subType = m->getSubType(st.w(), i);
        c.length = m->getLength(st.w(), i);
        c.charSet = m->getCharSet(st.w(), i);
        c.offset = m->getOffset(st.w(), i);
        c.nullOffset = m->getNullOffset(st.w(), i);
        const char *alias = meta->getAlias(st.w(), i);
        // The alias wins; an empty alias falls back to the underlying field name.
        c.name = QString::fromUtf8(alias && *alias ? alias : meta->getField(st.w(), i));
        st.check();
    }
    length = m->getMessageLength(st.w());
    st.check();
    return m;
}

} // namespace
} // namespace detail

// ---------------------------------------------------------------- Database

Database::Database() = default;

Database::~Database() { closeQuietly(); }

void Database::open(const QString &fileName, const QString &userName, const QString &password)
{
    // Opening an open database is silently ignored, whereas create throws for the same case.
    if (isOpen())
        return;
    // Throws before any attachment is tried when the embedded engine has no safe lock folder.
    requireLockFolder(fileName);
    Xpb dpb(IXpbBuilder::DPB);
    dpb.str(isc_dpb_user_name, userName.toUtf8());
    // An empty password is left out of the parameter block altogether.
    if (!password.isEmpty())
        dpb.str(isc_dpb_password, password.toUtf8());
    dpb.str(isc_dpb_lc_ctype, "UTF8");
    // A server that does not answer must not hold the program forever.
    dpb.num(isc_dpb_connect_timeout, 15);
    Status st;
    // The file name goes to the engine in the local 8-bit encoding, the same as for filesystem
    // calls.
    IAttachment *a = provider()->attachDatabase(st.w(), QFile::encodeName(fileName).constData(), dpb.length(), dpb.data());
    st.check();
    m_attachment = detail::Handle<IAttachment>(a);
    m_fileName = fileName;
    // The per-attachment count of prepares restarts with each new attachment.
    m_prepareCount = 0;
}

void Database::create(const QString &fileName, const QString &userName, const CreateOptions &options)
{
    if (isOpen())
        throw DatabaseError(QStringLiteral("The database is already open"));
    requireLockFolder(fileName);
    Xpb dpb(IXpbBuilder::DPB);
    dpb.str(isc_dpb_user_name, userName.toUtf8());
    dpb.str(isc_dpb_lc_ctype, "UTF8");
    dpb.str(isc_dpb_set_db_charset, "UTF8");
    // Dialect 3 matches SQL_DIALECT_V6, the dialect used for every statement prepared and executed
    // here.
    dpb.num(isc_dpb_sql_dialect, 3);
    dpb.num(isc_dpb_page_size, options.pageSize);
    dpb.num(isc_dpb_force_write, options.forcedWrites ? 1 : 0);
    Status st;
    IAttachment *a = provider()->createDatabase(st.w(), QFile::encodeName(fileName).constData(), dpb.length(), dpb.data());
    st.check();
    m_attachment = detail::Handle<IAttachment>(a);
    m_fileName = fileName;
    m_prepareCount = 0;
}

void Database::setForcedWrites(const QString &fileName, const QString &userName, bool on)
{
    requireLockFolder(fileName);
    // Uses a short attachment of its own, detached at once: the setting rides on the attachment
    // parameters, and this object's state is not touched.
    Xpb dpb(IXpbBuilder::DPB);
    dpb.str(isc_dpb_user_name, userName.toUtf8());
    dpb.num(isc_dpb_force_write, on ? 1 : 0);
    Status st;
    detail::Handle<IAttachment> a(
        provider()->attachDatabase(st.w(), QFile::encodeName(fileName).constData(), dpb.length(), dpb.data()));
    st.check();
    a->detach(st.w());
    st.check();
    a.forget();
}

void Database::releaseAll() noexcept
{
    // Rollback first, which closes each transaction's query cursors, so no cursor is still open on
    // a statement when the statements are freed below.
    for (Transaction *t : m_transactions)
        t->rollback();
    for (auto &p : m_cache)
        p->free();
    m_cache.clear();
    // Statements prepared as a query's own copy live in that query, not the cache; each one that
    // is still alive is freed too.
    for (auto &w : m_ownCopies)
        if (auto p = w.lock())
            p->free();
    m_ownCopies.clear();
}

void Database::close()
{
    if (!isOpen())
        return;
    // All statements and transactions are released even when the detach below then fails and
    // throws.
    releaseAll();
    Status st;
    m_attachment->detach(st.w());
    st.check();
    m_attachment.forget();
    m_fileName.clear();
}

void Database::closeQuietly() noexcept
{
    if (!isOpen())
        return;
    releaseAll();
    Status st;
    m_attachment->detach(st.w());
    // The noexcept variant for destructors: a failed detach is swallowed, and the database counts
    // as closed either way.
    if (st.failed())
        m_attachment.reset();
    else
        m_attachment.forget();
    m_fileName.clear();
}

bool Database::ping() noexcept
{
    // A closed database answers true, so there is nothing to count as lost.
    if (!isOpen())
        return true;
    Status st;
    m_attachment->ping(st.w());
    return !st.failed();
}

void Database::dropDatabase()
{
    if (!isOpen())
        throw DatabaseError(QStringLiteral("The database is not open"));
    // Everything is released before the drop, since the engine drops only a database without
    // active work on the attachment.
    releaseAll();
    Status st;
    m_attachment->dropDatabase(st.w());
    st.check();
    m_attachment.forget();
    m_fileName.clear();
}

void Database::executeImmediate(Transaction &tr, const QString &sql)
{
    // Runs unprepared in the given transaction, with no parameters and no output, and bypasses the
    // statement cache.
    if (!tr.inTransaction())
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    Status st;
    m_attachment->execute(st.w(), tr.handle(), 0, sql.toUtf8().constData(), SQL_DIALECT_V6, nullptr, nullptr,
                          nullptr, nullptr);
    st.check();
}

std::shared_ptr<detail::Prepared> Database::prepared(const QString &sql, ITransaction *tra, bool ownCopy)
{
    auto it = m_cache.find(sql);
    // A cached statement is reused only when it is still valid; releaseAll and free leave cached
    // entries invalid.
    if (!ownCopy && it != m_cache.end() && (*it)->valid())
        return *it;
    // Pruning starts once the cache passes 256 statements. An entry whose use count is 1 is held
    // only by the cache and is dropped; statements that a Query still holds stay.
    if (m_cache.size() > 256) {
        // Drop what no query holds any more.
        for (auto i = m_cache.begin(); i != m_cache.end();)
            i = i->use_count() == 1 ? m_cache.erase(i) : std::next(i);
    }
    auto p = std::make_shared<detail::Prepared>();
    Status st;
    p->stmt = detail::Handle<IStatement>(m_attachment->prepare(st.w(), tra, 0, sql.toUtf8().constData(), SQL_DIALECT_V6,
                                                               IStatement::PREPARE_PREFETCH_METADATA));
    st.check();
    ++m_prepareCount;
    // The statement type tells Query::open whether to open a cursor or to execute once.
    p->type = p->stmt->getType(st.w());
    st.check();
    detail::Handle<IMessageMetadata> in(p->stmt->getInputMetadata(st.w()));
    st.check();
    detail::Handle<IMessageMetadata> out(p->stmt->getOutputMetadata(st.w()));
    st.check();
    p->inMeta = detail::widen(in.get(), p->in, p->inLength);
    p->outMeta = detail::widen(out.get(), p->out, p->outLength);
    for (int i = 0; i < int(p->out.size()); ++i) {
        const QString &name = p->out[size_t(i)].name;
        if (!p->fieldIndex.contains(name))
            p->fieldIndex.insert(name, i);
        if (!p->fieldIndex.contains(name.toUpper()))
            p->fieldIndex.insert(name.toUpper(), i);
    }
    if (ownCopy) {
        // Expired weak pointers are cleared on each new copy, so the list only grows with copies
        // that are still alive.
        m_ownCopies.erase(std::remove_if(m_ownCopies.begin(), m_ownCopies.end(),
                                         [](const std::weak_ptr<detail::Prepared> &w) { return w.expired(); }),
                          m_ownCopies.end());
        m_ownCopies.push_back(p);
    } else {
        m_cache.insert(sql, p);
    }
    return p;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database &db) : m_db(db) { m_db.m_transactions.push_back(this); }

// Rolls back whatever is still active, then unregisters from the database, so releaseAll never
// reaches a destroyed transaction.
Transaction::~Transaction()
{
    rollback();
    auto &v = m_db.m_transactions;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Transaction::start()
{
    if (!m_db.isOpen())
        throw DatabaseError(QStringLiteral("Database not connected"));
    if (inTransaction())
        throw DatabaseError(QStringLiteral("Transaction is active"));
    Xpb tpb(IXpbBuilder::TPB);
    // Snapshot gives a fixed view for the whole transaction; otherwise read committed with record
    // versions, which reads the latest committed version instead of waiting.
    tpb.tag(m_options.readOnly ? isc_tpb_read : isc_tpb_write);
    if (m_options.isolation == TransactionOptions::Snapshot) {
        tpb.tag(isc_tpb_concurrency);
    } else {
        tpb.tag(isc_tpb_read_committed);
        tpb.tag(isc_tpb_rec_version);
    }
    // lockTimeout is in seconds: 5 waits up to five seconds for a conflicting lock, and 0 or less
    // fails at once.
    if (m_options.lockTimeout > 0) {
        tpb.tag(isc_tpb_wait);
        tpb.num(isc_tpb_lock_timeout, m_options.lockTimeout);
    } else {
        tpb.tag(isc_tpb_nowait);
    }
    Status st;
    ITransaction *t = m_db.attachment()->startTransaction(st.w(), tpb.length(), tpb.data());
    st.check();
    m_handle = detail::Handle<ITransaction>(t);
}

void Transaction::closeQueries() noexcept
{
    for (Query *q : m_queries)
        q->close();
}

void Transaction::commit()
{
    if (!inTransaction())
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    // Cursors are closed before the commit so that no query keeps reading after its transaction
    // ends.
    closeQueries();
    Status st;
    m_handle->commit(st.w());
    st.check();
    m_handle.forget();
}

// Rolling back an inactive transaction does nothing, which lets the destructor and releaseAll call
// it without checks.
void Transaction::rollback() noexcept
{
    if (!inTransaction())
        return;
    closeQueries();
    Status st;
    m_handle->rollback(st.w());
    if (st.failed())
        m_handle.reset();
    else
        m_handle.forget();
}

// ---------------------------------------------------------------- Query

Query::Query(Database &db, Transaction &tr) : m_db(db), m_tr(tr) { m_tr.m_queries.push_back(this); }

// Unregisters from its transaction so that closeQueries never reaches a destroyed query.
Query::~Query()
{
    close();
    auto &v = m_tr.m_queries;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void Query::setSql(const QString &sql)
{
    close();
    // Setting the same text again keeps the parse and the prepared statement, but the values below
    // are reset to NULL in every case.
    if (sql != m_sql) {
        m_sql = sql;
        m_parsed = parseNamedParams(sql);
        m_paramNames.clear();
        m_positionName.clear();
        // One value slot per distinct name: for the example in parseNamedParams, m_paramNames is
        // {"ID"} and m_positionName is {0, 0}, so one value fills both places.
        for (const QString &name : std::as_const(m_parsed.names)) {
            qsizetype k = m_paramNames.indexOf(name);
            if (k < 0) {
                k = m_paramNames.size();
                m_paramNames << name;
            }
            m_positionName.push_back(int(k));
        }
        m_prepared.reset();
    }
    m_values.assign(size_t(m_paramNames.size()), Value());
}

void Query::ensurePrepared()
{
    if (m_prepared && m_prepared->valid())
        return;
    m_prepared.reset();
    if (m_sql.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("The query has no statement"));
    // Prepared from the text with "?" marks, so queries that differ only in parameter names do not
    // share a cache entry with each other unless the rewritten text is the same.
    m_prepared = m_db.prepared(m_parsed.sql, m_tr.handle());
    // A "?" written directly in the text has no name: "a = ? and b = :b" gives one name but two
    // engine parameters, and is refused here.
    if (m_prepared->in.size() != m_positionName.size()) {
        m_prepared.reset();
        throw DatabaseError(QStringLiteral("The statement has parameters that are not written as :NAME"));
    }
}

namespace {

// The most bytes one character takes in a character set, for the sets whose
// characters take more than one.
unsigned bytesPerChar(unsigned charSet)
{
    // Only the low byte of the character set id is compared.
    switch (charSet & 0xFF) {
    case 3: // UNICODE_FSS
        return 3;
    case kUtf8CharSet:
    case 69: // GB18030
        return 4;
    case 5:  // SJIS_0208
    case 6:  // EUCJ_0208
    case 44: // KSC_5601
    case 56: // BIG_5
    case 57: // GB_2312
    case 67: // GBK
    case 68: // CP943C
        return 2;
    default:
        return 1;
    }
}

} // namespace

int Query::textCapacity(const QString &name)
{
    // Names are looked up upper-cased, as parseNamedParams stores them.
    const qsizetype k = m_paramNames.indexOf(name.toUpper());
    if (k < 0)
        throw DatabaseError(QStringLiteral("Parameter \"%1\" not found").arg(name));
    if (!m_db.isOpen())
        throw DatabaseError(QStringLiteral("Database not connected"));
    ensurePrepared();
    int capacity = -1;
    // A name used in several places is limited by its smallest text column. Example: a UTF8
    // VARCHAR(10) has length 40 bytes, and 40 / 4 = 10 characters. Returns -1 when no place of the
    // name is text.
    for (size_t i = 0; i < m_prepared->in.size(); ++i) {
        const detail::Column &c = m_prepared->in[i];
        if (m_positionName[i] != int(k) || c.type != SQL_VARYING)
            continue;
        const int chars = int(c.length / bytesPerChar(c.charSet));
        if (capacity < 0 || chars < capacity)
            capacity = chars;
    }
    return capacity;
}

void Query::open()
{
    // Closing first releases this query's own claim on the statement's cursor before that claim is
    // checked below.
    close();
    if (!m_db.isOpen())
        throw DatabaseError(QStringLiteral("Database not connected"));
    if (!m_tr.inTransaction())
        throw DatabaseError(QStringLiteral("Transaction is not active"));
    ensurePrepared();
    const bool select = m_prepared->type == isc_info_sql_stmt_select ||
                        m_prepared->type == isc_info_sql_stmt_select_for_upd;
    // Only a select needs the check: a statement executed without a cursor can be shared while
    // another query reads.
    if (select && m_prepared->cursorOwner) {
        // Another query with the same text is still reading: this one gets a
        // statement of its own.
        m_prepared = m_db.prepared(m_parsed.sql, m_tr.handle(), true);
    }
    detail::Prepared &p = *m_prepared;

    // The whole input message starts zeroed, and each parameter writes its null flag and then its
    // value at the offsets widen recorded.
    std::vector<unsigned char> in(p.inLength, 0);
    Status st;
    for (size_t i = 0; i < p.in.size(); ++i) {
        const detail::Column &c = p.in[i];
        const int k = m_positionName[i];
        const Value &v = m_values[size_t(k)];
        const QString what = QStringLiteral("parameter ") + m_paramNames[k];
        unsigned char *data = in.data() + c.offset;
        // The engine's null flag is -1 for NULL and 0 for a value; a NULL writes nothing into the
        // value bytes.
        short nullFlag = std::holds_alternative<std::monostate>(v) ? -1 : 0;
        std::memcpy(in.data() + c.nullOffset, &nullFlag, sizeof nullFlag);
        if (nullFlag)
            continue;
        switch (c.type) {
        case SQL_INT64: {
            const std::int64_t x = toInteger(v, what);
            std::memcpy(data, &x, sizeof x);
            break;
        }
        case SQL_DOUBLE: {
            const double x = toFloat(v, what);
            std::memcpy(data, &x, sizeof x);
            break;
        }
        case SQL_TIMESTAMP: {
            const QDateTime d = toTimestamp(v, what);
            if (!d.isValid())
                throw DatabaseError(QStringLiteral("Invalid timestamp (%1)").arg(what));
            const ISC_TIMESTAMP ts = encodeTimestamp(d);
            std::memcpy(data, &ts, sizeof ts);
            break;
        }
        case SQL_BOOLEAN: {
            const FB_BOOLEAN b = toBoolean(v, what) ? FB_TRUE : FB_FALSE;
            std::memcpy(data, &b, sizeof b);
            break;
        }
        // Text or any other value is stored as its UTF-8 text. The blob is written in segments of
        // at most 32768 bytes: 70000 bytes go as 32768, 32768 and 4464.
        case SQL_BLOB: {
            const QByteArray bytes = std::holds_alternative<Blob>(v) ? std::get<Blob>(v).data : toText(v).toUtf8();
            ISC_QUAD id{};
            detail::Handle<IBlob> blob(m_db.attachment()->createBlob(st.w(), m_tr.handle(), &id, 0, nullptr));
            st.check();
            for (qsizetype off = 0; off < bytes.size(); off += 32768) {
                const unsigned chunk = unsigned(std::min<qsizetype>(32768, bytes.size() - off));
                blob->putSegment(st.w(), chunk, bytes.constData() + off);
                st.check();
            }
            blob->close(st.w());
            st.check();
            blob.forget();
            // Only the blob id goes into the message; the data is already in the database within
            // this transaction.
            std::memcpy(data, &id, sizeof id);
            break;
        }
        default: { // SQL_VARYING
            const QByteArray bytes = toText(v).toUtf8();
            // The limit is in bytes, not characters: a UTF8 VARCHAR(10) takes at most 40 bytes,
            // which Query::textCapacity turns back into 10 characters.
            if (bytes.size() > qsizetype(c.length))
                throw DatabaseError(QStringLiteral("Text of %1 bytes is too long for %2 (at most %3)")
                                        .arg(QString::number(bytes.size()), what, QString::number(c.length)));
            // A VARYING value is a 2-byte length followed by the bytes.
            const ISC_USHORT len = ISC_USHORT(bytes.size());
            std::memcpy(data, &len, sizeof len);
            std::memcpy(data + sizeof len, bytes.constData(), size_t(bytes.size()));
            break;
        }
        }
    }

    // The output buffer is reset before each run, so a row of an earlier run never shows through.
    m_outBuffer.assign(p.outLength, 0);
    m_rowsAffected = 0;
    ++m_db.m_executeCount;
    if (select) {
        IResultSet *rs = p.stmt->openCursor(st.w(), m_tr.handle(), p.inMeta.get(), in.data(), p.outMeta.get(), 0);
        st.check();
        m_cursor = detail::Handle<IResultSet>(rs);
        p.cursorOwner = this;
        m_open = true;
        // The first row is fetched at once, so after open the current row, or eof, is already
        // known.
        fetch();
    } else {
        // A statement that is not a select but returns values, such as one with RETURNING, fills
        // the buffer once and offers that single row; without outputs there is no row and eof is
        // true.
        const bool outputs = !p.out.empty();
        p.stmt->execute(st.w(), m_tr.handle(), p.inMeta.get(), in.data(), outputs ? p.outMeta.get() : nullptr,
                        outputs ? m_outBuffer.data() : nullptr);
        st.check();
        m_rowsAffected = std::int64_t(p.stmt->getAffectedRecords(st.w()));
        st.check();
        m_open = true;
        m_eof = !outputs;
    }
}

void Query::fetch()
{
    Status st;
    const int r = m_cursor->fetchNext(st.w(), m_outBuffer.data());
    st.check();
    // Any result other than OK, such as no more data, ends the rows; the buffer then holds the
    // last row read and is no longer readable through readField.
    m_eof = r != IStatus::RESULT_OK;
}

void Query::next()
{
    if (!m_open)
        throw DatabaseError(QStringLiteral("The query is not open"));
    if (m_eof)
        return;
    // With no cursor the single output row of an executed statement is used up by one call to
    // next.
    if (m_cursor)
        fetch();
    else
        m_eof = true;
}

void Query::close() noexcept
{
    // Gives up the claim on the statement's cursor, so a later open of the same text may use the
    // cached statement again.
    if (m_prepared && m_prepared->cursorOwner == this)
        m_prepared->cursorOwner = nullptr;
    if (m_cursor) {
        Status st;
        m_cursor->close(st.w());
        if (st.failed())
            m_cursor.reset();
        else
            m_cursor.forget();
    }
    m_open = false;
    m_eof = true;
}

Param Query::paramByName(const QString &name)
{
    const qsizetype k = m_paramNames.indexOf(name.toUpper());
    if (k < 0)
        throw DatabaseError(QStringLiteral("Parameter \"%1\" not found").arg(name));
    return Param(*this, int(k));
}

Field Query::fieldByName(const QString &name) const
{
    // Requires an open query, but not a current row; readField checks that.
    if (!m_open || !m_prepared)
        throw DatabaseError(QStringLiteral("The query is not open (field \"%1\")").arg(name));
    // The name as given is tried first, then in upper case, matching the two forms stored at
    // prepare time.
    auto it = m_prepared->fieldIndex.constFind(name);
    if (it == m_prepared->fieldIndex.constEnd())
        it = m_prepared->fieldIndex.constFind(name.toUpper());
    if (it == m_prepared->fieldIndex.constEnd())
        throw DatabaseError(QStringLiteral("Field \"%1\" not found").arg(name));
    return Field(*this, *it);
}

int Query::fieldCount() const { return m_prepared ? int(m_prepared->out.size()) : 0; }

QString Query::fieldName(int index) const
{
    if (!m_prepared || index < 0 || index >= fieldCount())
        return QString();
    return m_prepared->out[size_t(index)].name;
}

// Each call decodes the current row anew from the output buffer; nothing is cached per field.
Value Query::readField(int index) const
{
    if (!m_open || m_eof)
        throw DatabaseError(QStringLiteral("No current row (field \"%1\")").arg(fieldName(index)));
    const detail::Column &c = m_prepared->out[size_t(index)];
    const unsigned char *data = m_outBuffer.data() + c.offset;
    short nullFlag = 0;
    std::memcpy(&nullFlag, m_outBuffer.data() + c.nullOffset, sizeof nullFlag);
    if (nullFlag)
        return Value();
    switch (c.type) {
    case SQL_INT64: {
        std::int64_t x;
        std::memcpy(&x, data, sizeof x);
        return x;
    }
    case SQL_DOUBLE: {
        double x;
        std::memcpy(&x, data, sizeof x);
        return x;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP ts;
        std::memcpy(&ts, data, sizeof ts);
        return decodeTimestamp(ts);
    }
    case SQL_BOOLEAN:
        return *data != FB_FALSE;
    case SQL_BLOB: {
        ISC_QUAD id;
        std::memcpy(&id, data, sizeof id);
        // A blob id is only valid in the transaction that read it, so the blob has to be opened
        // while that transaction is still active.
        if (!m_tr.inTransaction())
            throw DatabaseError(QStringLiteral("Transaction is not active (field \"%1\")").arg(c.name));
        Status st;
        detail::Handle<IBlob> blob(m_db.attachment()->openBlob(st.w(), m_tr.handle(), &id, 0, nullptr));
        st.check();
        QByteArray bytes;
        char buf[32768];
        for (;;) {
            unsigned got = 0;
            const int r = blob->getSegment(st.w(), sizeof buf, buf, &got);
            st.check();
            // Segments are appended until no data remains; a value longer than the buffer arrives
            // as several segments and is put together here.
            if (r == IStatus::RESULT_NO_DATA)
                break;
            bytes.append(buf, qsizetype(got));
        }
        blob->close(st.w());
        if (st.failed())
            blob.reset();
        else
            blob.forget();
        // Subtype 1 is text and comes back as a string; every other subtype comes back as raw
        // bytes.
        if (c.subType == 1)
            return QString::fromUtf8(bytes);
        return Blob{bytes};
    }
    default: {
        ISC_USHORT len;
        std::memcpy(&len, data, sizeof len);
        // The length is capped at the column's capacity, so a length word larger than the buffer
        // cannot read past the column.
        return QString::fromUtf8(reinterpret_cast<const char *>(data + sizeof len), std::min<qsizetype>(len, c.length));
    }
    }
}

// ---------------------------------------------------------------- Field, Param

bool Field::isNull() const { return std::holds_alternative<std::monostate>(value()); }
// Each accessor reads the current row through value(), so a blob field is fetched from the
// database again on every call.
Value Field::value() const { return m_query.readField(m_index); }
QString Field::asString() const { return toText(value()); }
// The field name goes into the error message when the value cannot be converted.
std::int64_t Field::asInteger() const { return toInteger(value(), QStringLiteral("field ") + m_query.fieldName(m_index)); }
double Field::asFloat() const { return toFloat(value(), QStringLiteral("field ") + m_query.fieldName(m_index)); }
QDateTime Field::asTimestamp() const { return toTimestamp(value(), QStringLiteral("field ") + m_query.fieldName(m_index)); }
QByteArray Field::asBytes() const
{
    // A blob gives its raw bytes; anything else gives the UTF-8 form of its text.
    const Value v = value();
    if (auto *b = std::get_if<Blob>(&v))
        return b->data;
    return toText(v).toUtf8();
}

// The value is only stored here; conversion and any type error happen later, when Query::open
// binds it.
void Param::setValue(const Value &v) { m_query.m_values[size_t(m_index)] = v; }
void Param::setNull() { setValue(Value()); }
void Param::setInteger(std::int64_t v) { setValue(v); }
void Param::setFloat(double v) { setValue(v); }
void Param::setString(const QString &v) { setValue(v); }
// An invalid date-time is stored as NULL rather than as a bad timestamp.
void Param::setTimestamp(const QDateTime &v) { setValue(v.isValid() ? Value(v) : Value()); }
void Param::setBlob(const QByteArray &v) { setValue(Blob{v}); }
void Param::setBoolean(bool v) { setValue(v); }

} // namespace fb
