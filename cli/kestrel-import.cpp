// kestrel-import: the imports of Kestrel's window without the window, over
// the same import code.
//
//   kestrel-import elements CATALOGUE WORKBOOK --class CLASS [--page PAGE] [--forced] [--test]
//                                              [--without-params] [--yes]
//
// CATALOGUE is a catalogue file or HOST[/PORT]:PATH on a server; every
// subcommand takes --user NAME (default ISC_USER, else SYSDBA) and
// --password-file FILE (its first line; default ISC_PASSWORD) for a server.
//   kestrel-import pattern  CATALOGUE OUT.xls --class CLASS
//   kestrel-import pins     CATALOGUE WORKBOOK --class CLASS --element TYPE [--element TYPE ...] [--page PAGE]
//   kestrel-import cases    CATALOGUE WORKBOOK [--page PAGE]
//   kestrel-import verify   CATALOGUE --class CLASS
//
// Every log entry goes to standard output, one line each, as the full log
// file has it, with line breaks and control characters of its text shown
// escaped; every error box to standard error, one line. The exit status is
// the one table of CliHelp.h. SIGINT, SIGTERM and SIGHUP stop a run between
// rows, as the window's Stop does; so does standard output that can no
// longer be written, which is then said on standard error with the totals.

#include "CliHelp.h"
#include "PageArgument.h"
#include "app/OperationLog.h"
#include "common/CatalogueCase.h"
#include "common/DataList.h"
#include "common/KException.h"
#include "common/StrUtils.h"
#include "db/CatalogueSession.h"
#include "db/NameIndexes.h"
#include "import/CaseImport.h"
#include "import/ElementTypeImport.h"
#include "import/ImportInterfaces.h"
#include "import/ImportPattern.h"
#include "import/PinImport.h"
#include "import/PinVerify.h"
#include "workbook/Workbook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitCannotStart = 2;

const char *const kUsage =
    "usage: kestrel-import elements CATALOGUE WORKBOOK --class CLASS [--page PAGE] [--forced] [--test]\n"
    "                               [--without-params] [--yes] [--rows-per-commit N] [--stats]\n"
    "                               [--create-name-indexes]\n"
    "       kestrel-import pattern  CATALOGUE OUT.xls --class CLASS\n"
    "       kestrel-import pins     CATALOGUE WORKBOOK --class CLASS --element TYPE [--element TYPE ...] [--page PAGE]\n"
    "                               [--rows-per-commit N] [--stats] [--create-name-indexes]\n"
    "       kestrel-import cases    CATALOGUE WORKBOOK [--page PAGE] [--create-name-indexes]\n"
    "       kestrel-import verify   CATALOGUE --class CLASS\n"
    "CATALOGUE: a file or HOST[/PORT]:PATH; every subcommand takes --user NAME and --password-file FILE.\n"
    "CLASS and TYPE: a name (any letter case) or DBID:ID; PAGE: a 0-based index or a caption.\n";

// A text as one line a terminal shows as it stands: line breaks, control
// characters and the controls that reorder text are written as escapes
// (\n, \r, \t, \xHH, \uHHHH), so that a cell cannot split an entry into
// two lines or send a terminal escape sequence.
QString escapedControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\n')
            out += QLatin1String("\\n");
        else if (u == u'\r')
            out += QLatin1String("\\r");
        else if (u == u'\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out;
}

void printErr(const QString &text)
{
    std::fputs(escapedControls(OneLine(text)).toLocal8Bit().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// A failure as its error box would show it: caption, then text.
void printException(const std::exception &e)
{
    printErr(exceptionCaption(e) + QStringLiteral(": ") + exceptionText(e));
}

// The signal that asked the run to stop; 0 while none did.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int signal) { stopSignal = signal; }

// SIGINT, SIGTERM and SIGHUP ask for a stop between rows (a second one ends
// the program at once); a closed pipe shows as a write error instead of
// ending the program in the middle of a row.
void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Log entries as lines of the full log file, on standard output.
class StdoutLog final : public LogSink {
public:
    void AddLog(int kind, int position, const QString &text) override
    {
        if ((kind & 0xFF) == lekError)
            ++errorEntries;
        // The totals, to be told on standard error when the output is lost.
        if ((kind & 0xFF) == lekReport)
            reports << text;
        if (m_lost)
            return;
        const qint64 second = QDateTime::currentSecsSinceEpoch();
        if (second != m_second) {
            // Formatting the date is costly; entries of one second share it.
            m_second = second;
            m_date = LogDateText(QDateTime::fromSecsSinceEpoch(second));
        }
        TLogEntry e;
        e.kind = StoredLogKind(kind);
        e.position = position;
        e.date = m_date;
        e.text = escapedControls(text);
        const QByteArray line = LogFileLine(e).toLocal8Bit();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
    }

    // Writes out the entries buffered so far; false once standard output
    // could not be written.
    bool flush()
    {
        if (m_lost)
            return false;
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            m_lost = true;
            m_cause = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QString();
        }
        return !m_lost;
    }
    bool lost() const { return m_lost; }
    // Why the output could not be written, as the system says it.
    const QString &cause() const { return m_cause; }

    int errorEntries = 0;
    QStringList reports;

private:
    qint64 m_second = -1;
    QString m_date;
    bool m_lost = false;
    QString m_cause;
};

// Between rows: the rows' entries, logged once their group is committed,
// are written out, so that a log cut short by a kill still holds every row
// the catalogue holds; and the run stops when asked to by a signal or when
// nobody can read its log any more.
class CliProgress final : public ImportProgress {
public:
    explicit CliProgress(StdoutLog &log) : m_log(log) {}
    void start(int) override {}
    void advance(int) override {}
    bool stopRequested() override
    {
        if (!m_log.flush())
            stoppedForOutput = true;
        return stoppedForOutput || stopSignal != 0;
    }
    bool stoppedForOutput = false;

private:
    StdoutLog &m_log;
};

// Error boxes on standard error; questions answered by the arguments.
class StderrPrompter final : public ImportPrompter {
public:
    void showError(const QString &caption, const QString &text) override
    {
        std::fflush(stdout);
        printErr(caption.isEmpty() ? text : caption + QStringLiteral(": ") + text);
        ++boxes;
    }
    bool confirm(const QString &text) override { return answer ? answer(text) : false; }
    // Nobody can answer: a run whose following rows would all fail stops.
    bool askStop(const QString &) override { return true; }

    int boxes = 0;
    // The answer to each confirmation; No when unset.
    std::function<bool(const QString &)> answer;
};

// Boxes held back until it is known whether they are wanted.
class CollectedBoxes final : public ErrorBoxes {
public:
    void showError(const QString &caption, const QString &text) override { boxes.append({caption, text}); }
    QList<std::pair<QString, QString>> boxes;
};

// The parsed command line: positionals, flags, and options with values
// (an option may be given several times).
struct Args {
    QString command;
    QStringList positional;
    QSet<QString> flags;
    QHash<QString, QStringList> values;

    QString value(const QString &name, const QString &fallback = QString()) const
    {
        const QStringList v = values.value(name);
        return v.isEmpty() ? fallback : v.last();
    }
    bool has(const QString &name) const { return flags.contains(name) || values.contains(name); }
};

struct CommandForm {
    int positionals;
    QStringList flags;         // options without a value
    QStringList valueOptions;  // options with a value
    QStringList required;      // value options that must be given
};

const QHash<QString, CommandForm> &commandForms()
{
    static const QHash<QString, CommandForm> forms = [] {
        QHash<QString, CommandForm> f = {
            {"elements",
             {2,
              {"--forced", "--test", "--without-params", "--yes", "--stats", "--create-name-indexes"},
              {"--class", "--page", "--rows-per-commit"},
              {"--class"}}},
            {"pattern", {2, {}, {"--class"}, {"--class"}}},
            {"pins",
             {2,
              {"--stats", "--create-name-indexes"},
              {"--class", "--element", "--page", "--rows-per-commit"},
              {"--class", "--element"}}},
            {"cases", {2, {"--create-name-indexes"}, {"--page"}, {}}},
            {"verify", {1, {}, {"--class"}, {"--class"}}},
        };
        for (CommandForm &form : f)
            form.valueOptions << QStringLiteral("--user") << QStringLiteral("--password-file");
        return f;
    }();
    return forms;
}

// What each option of commandForms() means, in the order --help lists them.
// An option missing here is listed without a text, which the tests catch.
const QList<clihelp::Row> &optionHelp()
{
    static const QList<clihelp::Row> rows = {
        {"--class CLASS", "the class to work on: its name (any letter case) or DBID:ID"},
        {"--element TYPE", "pins: an element type of the class, by name (any letter case) or DBID:ID; "
                           "give it once per type, the types are filled in that order"},
        {"--page PAGE", "the page of the workbook, a 0-based index or a caption; default the page the "
                        "workbook opens on"},
        {"--forced", "elements: create every row's element type, without looking for an existing one"},
        {"--test", "elements: write nothing to the catalogue; log every write instead"},
        {"--without-params", "elements: import rows that have no parameter value as well"},
        {"--yes", "elements: answer Yes when the header names no base parameter of the class"},
        {"--user NAME", "the user name to attach the catalogue with (default ISC_USER, else SYSDBA)"},
        {"--password-file FILE", "a server catalogue's password: the first line of FILE (default ISC_PASSWORD)"},
        {"--rows-per-commit N", "elements, pins: commit the sheet rows in groups of N (default 1), each row in "
                                "a savepoint of its own; a row's entries follow its group's commit"},
        {"--stats", "elements, pins: at the end, rows per second and the time spent in lookups, writes and "
                    "commits, on standard error"},
        {"--create-name-indexes", "elements, pins, cases: first create the indexes on the upper case of element "
                                  "type and case names when the catalogue lacks them; without them imports into "
                                  "large classes are slow"},
    };
    return rows;
}

QString help()
{
    QList<clihelp::Row> rows;
    QStringList listed;
    for (const clihelp::Row &r : optionHelp()) {
        rows << r;
        listed << r.name.section(QLatin1Char(' '), 0, 0);
    }
    for (const CommandForm &form : commandForms())
        for (const QStringList *names : {&form.flags, &form.valueOptions})
            for (const QString &name : *names)
                if (!listed.contains(name)) {
                    rows << clihelp::Row{name, QString()};
                    listed << name;
                }
    rows << clihelp::Row{"-h, --help", "show this help and exit"}
         << clihelp::Row{"--version", "show the version and exit"};
    return QString::fromLatin1(kUsage)
        + QStringLiteral("\nRuns Kestrel's imports without the window, over the same import code.\n\nCommands:\n")
        + clihelp::table({
            {"elements", "element types with their parameter values from an import sheet"},
            {"pattern", "writes the empty import sheet of a class to OUT.xls"},
            {"pins", "the pins of one or several element types from a pin sheet"},
            {"cases", "packages from a case sheet"},
            {"verify", "checks the pin counts of the element types of a class"},
        })
        + QStringLiteral("\nOptions:\n") + clihelp::table(rows)
        + QStringLiteral("\nEvery log entry goes to standard output as the full log file has it, every\n"
                         "error box to standard error. SIGINT, SIGTERM and SIGHUP stop a run after the\n"
                         "rows in progress, as does standard output that cannot be written any more;\n"
                         "the totals are then said on standard error.\n\n")
        + clihelp::exitStatusTable();
}

// Parses argv after the program name; an error text on misuse.
std::optional<Args> parseArgs(const QStringList &argv, QString &error)
{
    if (argv.isEmpty()) {
        error = QStringLiteral("no subcommand");
        return std::nullopt;
    }
    Args a;
    a.command = argv[0];
    const auto it = commandForms().constFind(a.command);
    if (it == commandForms().constEnd()) {
        error = QStringLiteral("unknown subcommand \"%1\"").arg(a.command);
        return std::nullopt;
    }
    const CommandForm &form = *it;
    for (int i = 1; i < argv.size(); ++i) {
        const QString &arg = argv[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            a.positional << arg;
            continue;
        }
        QString name = arg;
        std::optional<QString> inlineValue;
        if (const qsizetype eq = arg.indexOf(QLatin1Char('=')); eq > 0) {
            name = arg.left(eq);
            inlineValue = arg.mid(eq + 1);
        }
        if (form.flags.contains(name) && !inlineValue) {
            a.flags.insert(name);
        } else if (form.valueOptions.contains(name)) {
            if (!inlineValue) {
                if (i + 1 >= argv.size()) {
                    error = QStringLiteral("%1 needs a value").arg(name);
                    return std::nullopt;
                }
                inlineValue = argv[++i];
            }
            a.values[name] << *inlineValue;
        } else {
            error = QStringLiteral("unknown option \"%1\" for %2").arg(arg, a.command);
            return std::nullopt;
        }
    }
    if (a.positional.size() != form.positionals) {
        error = QStringLiteral("%1 takes %2 file arguments").arg(a.command, QString::number(form.positionals));
        return std::nullopt;
    }
    for (const QString &r : form.required) {
        if (!a.values.contains(r)) {
            error = QStringLiteral("%1 needs %2").arg(a.command, r);
            return std::nullopt;
        }
    }
    return a;
}

// Whether a name or key found exactly one entry; prints `missing` when it
// found none and `ambiguous` when it found several.
bool foundOne(qsizetype count, const QString &missing, const QString &ambiguous)
{
    if (count == 0) {
        printErr(missing);
        return false;
    }
    if (count > 1) {
        printErr(ambiguous);
        return false;
    }
    return true;
}

// A key pair written DBID:ID.
bool parseKeyPair(const QString &text, std::uint32_t &dbid, std::uint32_t &id)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,10})\\s*:\\s*(\\d{1,10})\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok1 = false, ok2 = false;
    const qulonglong d = m.captured(1).toULongLong(&ok1);
    const qulonglong i = m.captured(2).toULongLong(&ok2);
    if (!ok1 || !ok2 || d > 0xFFFFFFFFull || i > 0xFFFFFFFFull)
        return false;
    dbid = std::uint32_t(d);
    id = std::uint32_t(i);
    return true;
}

// Everything a subcommand works with: the catalogue (connected and checked
// as the Connect command does), the workbook, the class, the page, and the
// log and boxes of the run. Each step returns false after printing why the
// run cannot start.
class Cli {
public:
    explicit Cli(Args args) : args(std::move(args)), session(&prompter) {}

    Args args;
    StdoutLog log;
    StderrPrompter prompter;
    CliProgress progress{log};
    ImportStats stats;
    CatalogueSession session;
    Workbook book;
    TImportClass cls;
    Page *page = nullptr;

    bool openCatalogue(const QString &file)
    {
        const bool ok = attach(file);
        // The embedded engine takes SIGINT and SIGTERM for itself when it
        // attaches, and would shut the connection down mid-row.
        catchStopSignals();
        return ok;
    }

    bool attach(const QString &file)
    {
        CatalogueLogin login;
        QString error, warning;
        if (!resolveLogin(args.value(QStringLiteral("--user")), args.value(QStringLiteral("--password-file")), login,
                          error, &warning)) {
            printErr(QStringLiteral("kestrel-import: ") + error);
            return false;
        }
        if (!warning.isEmpty())
            printErr(QStringLiteral("kestrel-import: warning: ") + warning);
        const CatalogueName name = CatalogueName::parse(file);
        if (!name.malformed.isEmpty()) {
            printErr(QStringLiteral("kestrel-import: ") + name.malformed);
            return false;
        }
        if (!name.remote)
            // The connection shows its refusals as boxes, which go to stderr.
            return session.ConnectDB(login.user, file);
        // A server that cannot be reached or refuses the login is said in
        // one line; the checks after the attach show their boxes as usual.
        CollectedBoxes collected;
        session.setErrorBoxes(&collected);
        const bool ok = session.ConnectDB(login.user, file, login.password);
        session.setErrorBoxes(&prompter);
        if (!ok && !session.attachFailure().isEmpty()) {
            printErr(QStringLiteral("kestrel-import: ") + session.attachFailure());
            return false;
        }
        for (const auto &[caption, text] : collected.boxes)
            prompter.showError(caption, text);
        return ok;
    }

    bool loadWorkbook(const QString &file)
    {
        try {
            book.loadFromFile(file);
        } catch (const std::exception &e) {
            printException(e);
            return false;
        }
        // Texts cut to what a cell holds are told, as the window tells them.
        for (const QString &w : book.loadWarnings())
            printErr(QStringLiteral("WARNING: %1").arg(w));
        return true;
    }

    // A class by S_NAME (any letter case) or DBID:ID.
    bool resolveClass(const QString &text)
    {
        std::uint32_t dbid = 0, id = 0;
        const bool byKey = parseKeyPair(text, dbid, id);
        QList<TImportClass> found;
        fb::Transaction &tr = session.MainIBTransaction;
        fb::Query &q = session.MainIBQuery;
        try {
            tr.start();
            if (byKey) {
                q.setSql(QStringLiteral("SELECT DBID, ID, S_NAME FROM T_CLASS WHERE DBID = :VAR_DBID AND ID = :VAR_ID;"));
                q.paramByName("VAR_DBID").setInteger(dbid);
                q.paramByName("VAR_ID").setInteger(id);
            } else {
                q.setSql(QStringLiteral("SELECT DBID, ID, S_NAME FROM T_CLASS;"));
            }
            for (q.open(); !q.eof(); q.next()) {
                const QString name = q.fieldByName("S_NAME").asString();
                if (byKey || name.compare(text, Qt::CaseInsensitive) == 0)
                    found.append({std::uint32_t(q.fieldByName("DBID").asInteger()),
                                  std::uint32_t(q.fieldByName("ID").asInteger()), name});
            }
            q.close();
            tr.commit();
        } catch (const std::exception &e) {
            tr.rollback();
            printException(e);
            return false;
        }
        if (!foundOne(found.size(), QStringLiteral("Class \"%1\" not found in the catalogue").arg(text),
                      QStringLiteral("Class name \"%1\" is not unique; give it as DBID:ID").arg(text)))
            return false;
        cls = found.first();
        return true;
    }

    // A page by 0-based index or caption; without one, the page Open XLS
    // would show.
    bool resolvePage(const QString &text)
    {
        if (book.pageCount() == 0) {
            printErr(QStringLiteral("The workbook has no page"));
            return false;
        }
        if (text.isNull()) {
            page = book.activePage();
            return true;
        }
        const int index = cli::pageArgument(book, text);
        if (index < 0) {
            printErr(QStringLiteral("Page \"%1\" not found in the workbook").arg(text));
            return false;
        }
        book.setActivePageIndex(index);
        page = book.activePage();
        return true;
    }

    // With --create-name-indexes, makes the name indexes the catalogue lacks;
    // without it, says in one line that they are missing. The catalogue is
    // not changed unless asked.
    bool nameIndexes()
    {
        fb::Database &db = session.MainIBDatabase;
        try {
            if (args.has(QStringLiteral("--create-name-indexes"))) {
                nameindex::create(db);
                return true;
            }
            if (!nameindex::missing(db).isEmpty())
                printErr(QStringLiteral("hint: the catalogue has no index on the upper case of element type and "
                                        "case names, so imports into large classes are slow; "
                                        "--create-name-indexes creates it"));
        } catch (const std::exception &e) {
            printErr(QStringLiteral("kestrel-import: the name indexes could not be created: %1")
                         .arg(exceptionText(e)));
            return false;
        }
        return true;
    }

    // The common start of the subcommands that read a sheet: catalogue,
    // workbook, page, and the class when `withClass`.
    bool startSheetRun(bool withClass)
    {
        if (!openCatalogue(args.positional[0]) || !nameIndexes())
            return false;
        if (withClass && !resolveClass(args.value(QStringLiteral("--class"))))
            return false;
        if (!loadWorkbook(args.positional[1]))
            return false;
        return resolvePage(args.values.contains(QStringLiteral("--page")) ? args.value(QStringLiteral("--page"))
                                                                         : QString());
    }

    ImportContext context()
    {
        ImportContext ctx;
        ctx.page = page;
        ctx.db = &session;
        ctx.log = &log;
        ctx.prompter = &prompter;
        ctx.progress = &progress;
        if (args.has(QStringLiteral("--stats")))
            ctx.stats = &stats;
        return ctx;
    }

    // --rows-per-commit, 1 when not given; 0 after printing why it is wrong.
    int rowsPerCommit() const
    {
        if (!args.values.contains(QStringLiteral("--rows-per-commit")))
            return 1;
        bool ok = false;
        const int n = args.value(QStringLiteral("--rows-per-commit")).trimmed().toInt(&ok);
        if (!ok || n < 1) {
            printErr(QStringLiteral("kestrel-import: --rows-per-commit needs a whole number of at least 1"));
            return 0;
        }
        return n;
    }

    // Runs the import and, with --stats, says where its time went.
    void timed(const std::function<void()> &run)
    {
        QElapsedTimer t;
        t.start();
        run();
        if (!args.has(QStringLiteral("--stats")))
            return;
        const double total = double(t.nsecsElapsed()) / 1e9;
        auto seconds = [](std::int64_t ns) { return QString::number(double(ns) / 1e9, 'f', 3); };
        std::fflush(stdout);
        printErr(QStringLiteral("stats: %1 rows in %2 s, %3 rows/s; lookups %4 s, writes %5 s, commits %6 s")
                     .arg(QString::number(stats.rows), QString::number(total, 'f', 3),
                          QString::number(total > 0 ? double(stats.rows) / total : 0.0, 'f', 1),
                          seconds(stats.lookupNs), seconds(stats.writeNs), seconds(stats.commitNs)));
    }

    int finish()
    {
        const bool written = log.flush();
        // A connection the server dropped has nothing to detach from.
        if (!session.dropIfLost())
            session.DisconnectDB();
        int status = (log.errorEntries > 0 || prompter.boxes > 0) ? ExitFailed : ExitOk;
        if (!written) {
            // Whoever reads the log would take a part for the whole: what
            // the catalogue now holds is told here instead.
            printErr(QStringLiteral("kestrel-import: standard output could not be written") +
                     (log.cause().isEmpty() ? QString() : QStringLiteral(": ") + log.cause()));
            printErr(progress.stoppedForOutput
                         ? QStringLiteral("kestrel-import: the run stopped after the rows in progress; what it "
                                          "stored is kept, its log lacks the last entries. The run's totals:")
                         : QStringLiteral("kestrel-import: the run went to its end, but its log lacks the last "
                                          "entries. The run's totals:"));
            for (const QString &line : std::as_const(log.reports))
                printErr(QStringLiteral("  ") + line);
            clihelp::outputLossTold() = true;
            status = ExitFailed;
        }
        if (stopSignal != 0) {
            printErr(QStringLiteral("kestrel-import: stopped by SIG%1 after the rows in progress; the log says "
                                    "what was stored")
                         .arg(QString::fromLatin1(sigabbrev_np(stopSignal))));
            status = ExitFailed;
        }
        return status;
    }
};

int runElements(Cli &cli)
{
    const int rowsPerCommit = cli.rowsPerCommit();
    if (rowsPerCommit == 0 || !cli.startSheetRun(true))
        return ExitCannotStart;
    const bool yes = cli.args.has(QStringLiteral("--yes"));
    cli.prompter.answer = [yes](const QString &text) { return yes && text == importtext::NoBaseParamsQuestion; };
    TImportOptions options;
    options.Forced = cli.args.has(QStringLiteral("--forced"));
    options.Test = cli.args.has(QStringLiteral("--test"));
    options.WithoutParams = cli.args.has(QStringLiteral("--without-params"));
    options.RowsPerCommit = rowsPerCommit;
    TDataList list;
    OwnRecords(list);
    TImportTotals totals;
    cli.timed([&] { RunElementTypeImport(cli.context(), list, cli.cls, options, totals); });
    return cli.finish();
}

int runPattern(Cli &cli)
{
    if (!cli.openCatalogue(cli.args.positional[0]) || !cli.resolveClass(cli.args.value(QStringLiteral("--class"))))
        return ExitCannotStart;
    BuildPatternSheet(cli.session, cli.book, &cli.prompter, cli.cls.DBId, cli.cls.Id);
    if (cli.prompter.boxes == 0) {
        try {
            cli.book.saveToFile(cli.args.positional[1]);
        } catch (const std::exception &e) {
            cli.prompter.showError(exceptionCaption(e), exceptionText(e));
        }
    }
    return cli.finish();
}

// ---- Subcommands of the pin and case imports and the verification ----

// The element types named by --element, in the order given, each by
// S_TYPENAME within the class (any letter case) or DBID:ID, with the package
// text the selection dialog shows.
bool resolveElementTypes(Cli &cli, QList<TElementTypeSelection> &out)
{
    fb::Transaction &tr = cli.session.MainIBTransaction;
    fb::Query &q = cli.session.MainIBQuery;
    for (const QString &text : cli.args.values.value(QStringLiteral("--element"))) {
        std::uint32_t dbid = 0, id = 0;
        const bool byKey = parseKeyPair(text, dbid, id);
        QList<TElementTypeSelection> found;
        try {
            tr.start();
            q.setSql(QStringLiteral(
                "SELECT TET.DBID, TET.ID, TET.S_TYPENAME, TC.S_TYPENAME AS CASETYPENAME, TC.V_PINCOUNT AS "
                "CASEPINCOUNT FROM T_ELEMENT_TYPE TET LEFT JOIN T_CASE TC ON TET.CASEDBID = TC.DBID AND TET.CASEID = "
                "TC.ID WHERE TET.CLASSDBID = :VAR_CLASSDBID AND TET.CLASSID = :VAR_CLASSID AND (UPCASE(TET.S_TYPENAME) "
                "= :VAR_NAME OR (TET.DBID = :VAR_DBID AND TET.ID = :VAR_ID));"));
            q.paramByName("VAR_CLASSDBID").setInteger(cli.cls.DBId);
            q.paramByName("VAR_CLASSID").setInteger(cli.cls.Id);
            // A name longer than the lookup function takes names no type.
            if (byKey)
                q.paramByName("VAR_NAME").setNull();
            else
                q.paramByName("VAR_NAME").setString(catalogueUpcase(text.left(256)));
            q.paramByName("VAR_DBID").setInteger(byKey ? std::int64_t(dbid) : -1);
            q.paramByName("VAR_ID").setInteger(byKey ? std::int64_t(id) : -1);
            for (q.open(); !q.eof(); q.next()) {
                TElementTypeSelection sel;
                sel.DBId = std::uint32_t(q.fieldByName("DBID").asInteger());
                sel.Id = std::uint32_t(q.fieldByName("ID").asInteger());
                sel.TypeName = q.fieldByName("S_TYPENAME").asString();
                if (!q.fieldByName("CASETYPENAME").isNull())
                    sel.CaseDetails = QStringLiteral("%1 [Pins: %2]")
                                          .arg(q.fieldByName("CASETYPENAME").asString(),
                                               QString::number(q.fieldByName("CASEPINCOUNT").asInteger()));
                if (byKey || catalogueKey(sel.TypeName) == catalogueKey(text))
                    found.append(sel);
            }
            q.close();
            tr.commit();
        } catch (const std::exception &e) {
            tr.rollback();
            printException(e);
            return false;
        }
        if (!foundOne(found.size(),
                      QStringLiteral("Element type \"%1\" not found in class \"%2\"").arg(text, cli.cls.Name),
                      QStringLiteral("Element type name \"%1\" is not unique; give it as DBID:ID").arg(text)))
            return false;
        out.append(found.first());
    }
    return true;
}

// The pin import's questions answered by the arguments: the mode is
// multiple for several types, the one type is the selection, and every
// confirmation is Yes.
class CliPinPrompter final : public PinImportPrompter {
public:
    CliPinPrompter(StderrPrompter &boxes, bool multiple, TElementTypeSelection single)
        : m_boxes(boxes), m_multiple(multiple), m_single(std::move(single))
    {
    }
    bool confirm(const QString &) override { return true; }
    void showError(const QString &caption, const QString &text) override { m_boxes.showError(caption, text); }
    bool chooseMultipleImport() override { return m_multiple; }
    bool selectElementType(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                           TElementTypeSelection &result) override
    {
        result = m_single;
        return true;
    }

private:
    StderrPrompter &m_boxes;
    bool m_multiple;
    TElementTypeSelection m_single;
};

int runPins(Cli &cli)
{
    const int rowsPerCommit = cli.rowsPerCommit();
    if (rowsPerCommit == 0 || !cli.startSheetRun(true))
        return ExitCannotStart;
    QList<TElementTypeSelection> types;
    if (!resolveElementTypes(cli, types))
        return ExitCannotStart;
    TOwnedElementTypeList workList;
    const bool multiple = types.size() > 1;
    if (multiple)
        for (const TElementTypeSelection &t : std::as_const(types))
            workList.ops().AddElementTypeToETList(t.TypeName, t.DBId, t.Id, t.CaseDetails);
    CliPinPrompter prompter(cli.prompter, multiple, types.first());
    PinImportState state{true, cli.cls.DBId, cli.cls.Id, 0, 0};
    TPinImport run(cli.context(), prompter, workList.ops(), state);
    run.setRowsPerCommit(rowsPerCommit);
    cli.timed([&] { run.Run(); });
    return cli.finish();
}

int runCases(Cli &cli)
{
    if (!cli.startSheetRun(false))
        return ExitCannotStart;
    TCaseImport(cli.context()).Run();
    return cli.finish();
}

int runVerify(Cli &cli)
{
    if (!cli.openCatalogue(cli.args.positional[0]) || !cli.resolveClass(cli.args.value(QStringLiteral("--class"))))
        return ExitCannotStart;
    TPinVerify(cli.context(), cli.cls.DBId, cli.cls.Id).Run();
    return cli.finish();
}

int run(const QStringList &argv)
{
    if (const int code = clihelp::answer(argv, "kestrel-import", help()); code >= 0)
        return code;
    QString error;
    std::optional<Args> args = parseArgs(argv, error);
    if (!args) {
        printErr(QStringLiteral("kestrel-import: ") + error);
        std::fputs(kUsage, stderr);
        return ExitCannotStart;
    }
    Cli cli(std::move(*args));
    const QString &command = cli.args.command;
    if (command == QLatin1String("elements"))
        return runElements(cli);
    if (command == QLatin1String("pattern"))
        return runPattern(cli);
    if (command == QLatin1String("pins"))
        return runPins(cli);
    if (command == QLatin1String("cases"))
        return runCases(cli);
    return runVerify(cli);
}

} // namespace

int main(int argc, char **argv)
{
    catchStopSignals();
    QCoreApplication app(argc, argv);
    // Large runs write many lines: a big buffer instead of one write each.
    static char outBuffer[1 << 16];
    std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    return clihelp::runMain("kestrel-import", app.arguments(), run);
}
