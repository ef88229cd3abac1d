// xlstool: the program's own workbook codecs on the command line. Files are
// read as .xls, .xlsx or .ods by their content and written as .xlsx when the
// output name ends so, otherwise as .xls.
//   xlstool dump FILE [PAGE]       the workbook (or one page of it) as JSON
//   xlstool build FILE.json OUT    a workbook written from that JSON
//   xlstool csv FILE [PAGE]        one page (index or caption; default the active one) as CSV
//   xlstool replace|explode|extract|to-range|fill-down IN OUT [options]
//                                  a column tool on one page, written to OUT
// Every command that reads a page takes it as --page P as well; an option's
// value may follow it or be joined with "=". The exit status is the one table
// of CliHelp.h: 2 for wrong arguments and inputs that cannot be used, 1 for an
// output that cannot be written.

#include "CliHelp.h"
#include "PageArgument.h"
#include "common/KException.h"
#include "workbook/Workbook.h"
#include "formats/XlsJson.h"
#include "tools/ColumnTools.h"
#include "tools/NameListFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

static const char *const kUsage =
    "usage: xlstool dump FILE [PAGE | --page P] | build FILE.json OUT.xls|OUT.xlsx | csv FILE [PAGE | --page P]\n"
    "       xlstool replace   IN.xls OUT.xls --column C --source TEXT --replace TEXT [--page P]\n"
    "       xlstool explode   IN.xls OUT.xls --column C --divider TEXT --start C2 [--page P]\n"
    "       xlstool extract   IN.xls OUT.xls --column C --to C2 --names FILE [--page P]\n"
    "       xlstool to-range  IN.xls OUT.xls --column C [--page P]\n"
    "       xlstool fill-down IN.xls OUT.xls [--page P]\n"
    "C and C2 are 0-based column numbers; P and PAGE are a 0-based page index or a caption.\n";

static int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

static QString help()
{
    return QString::fromLatin1(kUsage)
        + QStringLiteral("\nReads .xls, .xlsx and .ods workbooks (told apart by content) with Kestrel's own\n"
                         "codecs and writes .xlsx when the output name ends so, .xls otherwise. IN is\n"
                         "never changed: an OUT that is IN itself is refused as a wrong argument.\n\n"
                         "Commands:\n")
        + clihelp::table({
            {"dump FILE", "the workbook as JSON on standard output; with a page, a workbook of that page alone"},
            {"build FILE.json OUT", "a workbook written from such JSON"},
            {"csv FILE", "one page as CSV on standard output (default the active page)"},
            {"replace", "Fast Replace on a column"},
            {"explode", "Explode Column: a column split into columns"},
            {"extract", "Extract Param: values of listed names into another column"},
            {"to-range", "Convert set value to range on a column"},
            {"fill-down", "Duplicate Empty String from Up Cells"},
        })
        + QStringLiteral("\nOptions:\n")
        + clihelp::table({
            {"--column C", "the column the tool works on"},
            {"--source TEXT", "replace: the text to find"},
            {"--replace TEXT", "replace: the text put in its place"},
            {"--divider TEXT", "explode: the text the cells are split at"},
            {"--start C2", "explode: the first column the parts go to"},
            {"--to C2", "extract: the column the values go to"},
            {"--names FILE", "extract: the parameter-name list file"},
            {"--page P", "the page to work on (dump and csv also take it as a plain PAGE after FILE); "
                         "default the active page"},
            {"-h, --help", "show this help and exit"},
            {"--version", "show the version and exit"},
        })
        + QStringLiteral("\n") + clihelp::exitStatusTable();
}

namespace {

// Wrong arguments (status 2).
struct BadInput {
    QString message;
    bool wrongOption = false; // the usage follows the message
};

// An input that cannot be used (status 2): nothing was done.
struct Unusable {
    QString message;
};

// An output that could not be written (status 1).
struct NotWritten {
    QString message;
};

QString describe(const KException &e) { return e.className() + QStringLiteral(": ") + e.message(); }

// Reads a workbook; what the reader had to cut is told on stderr.
void load(Workbook &book, const QString &path)
{
    try {
        book.loadFromFile(path);
    } catch (const KException &e) {
        throw Unusable{describe(e)};
    }
    for (const QString &w : book.loadWarnings())
        std::fprintf(stderr, "xlstool: warning: %s\n", qPrintable(w));
}

void save(Workbook &book, const QString &path)
{
    try {
        book.saveToFile(path);
    } catch (const KException &e) {
        throw NotWritten{describe(e)};
    }
}

// The page PAGE names in `book`; without one, the active page.
int pageIndex(const Workbook &book, const QString &page, const QString &file)
{
    if (page.isNull()) {
        if (book.activePageIndex() < 0 || book.activePageIndex() >= book.pageCount())
            throw Unusable{QStringLiteral("\"%1\" has no page").arg(file)};
        return book.activePageIndex();
    }
    const int index = cli::pageArgument(book, page);
    if (index < 0)
        throw Unusable{QStringLiteral("No page \"%1\" in \"%2\"").arg(page, file)};
    return index;
}

// Whether both names lead to one file (the same name, a link, a hard link).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A command line after the command: plain arguments and options, each
// option once, written "--name value" or "--name=value".
struct Parsed {
    QStringList plain;
    QHash<QString, QString> opts; // by name without "--"
    bool has(const char *name) const { return opts.contains(QLatin1String(name)); }
    QString value(const char *name) const { return opts.value(QLatin1String(name)); }
};

Parsed parse(const QStringList &args, const QStringList &known)
{
    Parsed p;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!arg.startsWith(QLatin1String("--"))) {
            p.plain << arg;
            continue;
        }
        QString name = arg.mid(2);
        std::optional<QString> value;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        if (!known.contains(name))
            throw BadInput{QStringLiteral("unknown option \"%1\" for %2").arg(arg, args[0]), true};
        if (!value) {
            if (i + 1 >= args.size())
                throw BadInput{QStringLiteral("%1 wants a value").arg(arg)};
            value = args[++i];
        }
        if (p.opts.contains(name))
            throw BadInput{QStringLiteral("--%1 is given twice").arg(name)};
        p.opts.insert(name, *value);
    }
    return p;
}

int columnArg(const Parsed &p, const char *name)
{
    bool ok = false;
    const int c = p.value(name).toInt(&ok);
    if (!ok || c < 0 || c >= Page::MaxCols)
        throw BadInput{QStringLiteral("--%1 wants a column number from 0 to %2, not \"%3\"")
                           .arg(QLatin1String(name))
                           .arg(Page::MaxCols - 1)
                           .arg(p.value(name))};
    return c;
}

// The column tools: IN is read, the tool runs on one page, OUT is written
// (also when the tool stopped without a change).
int runColumnTool(const QStringList &args, const QStringList &required)
{
    const Parsed p = parse(args, required + QStringList{QStringLiteral("page")});
    if (p.plain.size() != 2)
        throw BadInput{QStringLiteral("%1 wants IN.xls and OUT.xls").arg(args[0])};
    for (const QString &name : required)
        if (!p.opts.contains(name))
            throw BadInput{QStringLiteral("%1 wants --%2").arg(args[0], name)};

    const QString in = p.plain[0], out = p.plain[1];
    if (sameFile(in, out))
        throw BadInput{QStringLiteral("OUT \"%1\" is IN itself; IN is never changed, so give another OUT").arg(out)};
    QString names;
    if (p.has("names")) {
        QString error;
        if (!ReadNameListFile(p.value("names"), names, error))
            throw Unusable{error};
    }
    // Not freed: the process ends right after.
    Workbook &book = *new Workbook;
    load(book, in);
    Page &page = book.page(pageIndex(book, p.opts.value(QStringLiteral("page"), QString()), in));

    ToolOutcome outcome;
    ColumnTool tool = ColumnTool::FastReplace;
    const QString cmd = args[0];
    if (cmd == u"replace") {
        outcome = FastReplace(page, columnArg(p, "column"), p.value("source"), p.value("replace"));
    } else if (cmd == u"explode") {
        tool = ColumnTool::ExplodeColumn;
        outcome = ExplodeColumn(page, columnArg(p, "column"), p.value("divider"), columnArg(p, "start"));
    } else if (cmd == u"extract") {
        tool = ColumnTool::ExtractParam;
        outcome = ExtractParam(page, columnArg(p, "column"), names, columnArg(p, "to"));
    } else if (cmd == u"to-range") {
        tool = ColumnTool::ConvertSetValueToRange;
        outcome = ConvertSetValueToRange(page, columnArg(p, "column"));
    } else {
        tool = ColumnTool::DuplicateFromUpCells;
        outcome = DuplicateEmptyFromUpCells(page);
    }
    save(book, out);
    if (outcome.ran)
        std::printf("%s\n", qPrintable(closingMessage(tool, outcome.count).text));
    return 0;
}

void writeOut(const QByteArray &b) { std::fwrite(b.constData(), 1, size_t(b.size()), stdout); }

// The page of dump and csv: a plain PAGE after FILE or --page P, not both.
QString pageOf(const Parsed &p)
{
    if (p.plain.size() == 2 && p.has("page"))
        throw BadInput{QStringLiteral("give the page once: PAGE or --page P")};
    if (p.plain.size() == 2)
        return p.plain[1];
    return p.has("page") ? p.value("page") : QString();
}

int runCommand(const QStringList &args)
{
    struct ToolForm {
        const char *cmd;
        QStringList required;
    };
    static const ToolForm toolForms[] = {
        {"replace", {"column", "source", "replace"}},
        {"explode", {"column", "divider", "start"}},
        {"extract", {"column", "to", "names"}},
        {"to-range", {"column"}},
        {"fill-down", {}},
    };
    const QString cmd = args[0];
    for (const ToolForm &form : toolForms)
        if (cmd == QLatin1String(form.cmd))
            return runColumnTool(args, form.required);

    if (cmd == u"dump" || cmd == u"csv") {
        const Parsed p = parse(args, {QStringLiteral("page")});
        if (p.plain.isEmpty() || p.plain.size() > 2)
            throw BadInput{QStringLiteral("%1 wants FILE and at most one PAGE").arg(cmd), true};
        const QString file = p.plain[0], page = pageOf(p);
        // Not freed: the process ends right after, and freeing every cell
        // one by one would only cost time.
        Workbook &book = *new Workbook;
        load(book, file);
        if (cmd == u"csv") {
            XlsJson::writeCsv(book.page(pageIndex(book, page, file)),
                              [](const char *data, size_t size) { std::fwrite(data, 1, size, stdout); });
            return 0;
        }
        QJsonObject json = XlsJson::toJson(book);
        if (!page.isNull()) {
            // A workbook of that page alone, which build takes as it is.
            const QJsonValue one = json.value(QStringLiteral("pages")).toArray().at(pageIndex(book, page, file));
            json.insert(QStringLiteral("pages"), QJsonArray{one});
            json.insert(QStringLiteral("activePage"), 0);
        }
        writeOut(QJsonDocument(json).toJson(QJsonDocument::Indented));
        return 0;
    }
    if (cmd == u"build") {
        const Parsed p = parse(args, {});
        if (p.plain.size() != 2)
            throw BadInput{QStringLiteral("build wants FILE.json and OUT"), true};
        QFile f(p.plain[0]);
        if (!f.open(QIODevice::ReadOnly))
            throw Unusable{QStringLiteral("Cannot open \"%1\": %2").arg(p.plain[0], f.errorString())};
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
        if (!doc.isObject())
            throw Unusable{QStringLiteral("\"%1\" is not a JSON object: %2").arg(p.plain[0], err.errorString())};
        Workbook book;
        try {
            XlsJson::fromJson(doc.object(), book);
        } catch (const KException &e) {
            throw Unusable{describe(e)};
        }
        save(book, p.plain[1]);
        return 0;
    }
    throw BadInput{QStringLiteral("unknown command \"%1\"").arg(cmd), true};
}

} // namespace

static int run(const QStringList &args)
{
    if (const int code = clihelp::answer(args, "xlstool", help()); code >= 0)
        return code;
    if (args.isEmpty())
        return usage();
    try {
        return runCommand(args);
    } catch (const BadInput &e) {
        std::fprintf(stderr, "xlstool: %s\n", qPrintable(e.message));
        if (e.wrongOption)
            std::fputs(kUsage, stderr);
        return 2;
    } catch (const Unusable &e) {
        std::fprintf(stderr, "xlstool: %s\n", qPrintable(e.message));
        return 2;
    } catch (const NotWritten &e) {
        std::fprintf(stderr, "xlstool: %s\n", qPrintable(e.message));
        return 1;
    } catch (const KException &e) {
        std::fprintf(stderr, "xlstool: %s\n", qPrintable(describe(e)));
        return 1;
    }
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return clihelp::runMain("xlstool", app.arguments(), run);
}
