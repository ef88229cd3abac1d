// xlstool: the program's own workbook codecs on the command line. Files are
// read as .xls, .xlsx or .ods by their content and written as .xlsx when the
// output name ends so, otherwise as .xls.
//   xlstool dump FILE              the workbook as JSON
//   xlstool build FILE.json OUT    a workbook written from that JSON
//   xlstool csv FILE [PAGE]        one page (index or caption; default the active one) as CSV
//   xlstool replace|explode|extract|to-range|fill-down IN OUT [options]
//                                  a column tool on one page, written to OUT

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
#include <QJsonDocument>
#include <cstdio>
#include <sys/stat.h>

static const char *const kUsage =
    "usage: xlstool dump FILE | build FILE.json OUT.xls|OUT.xlsx | csv FILE [PAGE]\n"
    "       xlstool replace   IN.xls OUT.xls --column C --source TEXT --replace TEXT [--page P]\n"
    "       xlstool explode   IN.xls OUT.xls --column C --divider TEXT --start C2 [--page P]\n"
    "       xlstool extract   IN.xls OUT.xls --column C --to C2 --names FILE [--page P]\n"
    "       xlstool to-range  IN.xls OUT.xls --column C [--page P]\n"
    "       xlstool fill-down IN.xls OUT.xls [--page P]\n"
    "C and C2 are 0-based column numbers; P is a 0-based page index or a caption.\n";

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
            {"dump FILE", "the workbook as JSON on standard output"},
            {"build FILE.json OUT", "a workbook written from such JSON"},
            {"csv FILE [PAGE]", "one page as CSV on standard output (default the active page)"},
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
            {"--page P", "the page to work on; default the active page"},
            {"-h, --help", "show this help and exit"},
            {"--version", "show the version and exit"},
        })
        + QStringLiteral("\nExit status: 0 done; 1 a file cannot be used: an input that cannot be read, a\n"
                         "page it does not have, a name list that cannot be read, an output (standard\n"
                         "output too) that cannot be written; 2 wrong arguments.\n");
}

namespace {

// Reads a workbook; what the reader had to cut is told on stderr.
void load(Workbook &book, const QString &path)
{
    book.loadFromFile(path);
    for (const QString &w : book.loadWarnings())
        std::fprintf(stderr, "xlstool: warning: %s\n", qPrintable(w));
}

// Wrong arguments (status 2).
struct BadInput {
    QString message;
    bool wrongOption = false; // the usage follows the message
};

// A file that cannot be used (status 1), as for dump, build and csv.
struct Unusable {
    QString message;
};

QString noPage(const QString &page, const QString &file)
{
    return QStringLiteral("No page \"%1\" in \"%2\"").arg(page, file);
}

int pageIndex(const Workbook &book, const QString &page, const QString &file)
{
    const int index = cli::pageArgument(book, page);
    if (index < 0)
        throw Unusable{noPage(page, file)};
    return index;
}

// Whether both names lead to one file (the same name, a link, a hard link).
bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int columnArg(const QHash<QString, QString> &opts, const QString &name)
{
    bool ok = false;
    const int c = opts.value(name).toInt(&ok);
    if (!ok || c < 0 || c >= Page::MaxCols)
        throw BadInput{QStringLiteral("--%1 wants a column number from 0 to %2, not \"%3\"")
                           .arg(name)
                           .arg(Page::MaxCols - 1)
                           .arg(opts.value(name))};
    return c;
}

// The column tools: IN is read, the tool runs on one page, OUT is written
// (also when the tool stopped without a change). Returns the exit code.
int runColumnTool(const QStringList &args)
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
    const ToolForm *form = nullptr;
    for (const ToolForm &s : toolForms)
        if (args[0] == QLatin1String(s.cmd))
            form = &s;
    if (!form)
        return -1;
    try {
        if (args.size() < 3)
            throw BadInput{QStringLiteral("%1 wants IN.xls and OUT.xls").arg(args[0])};
        QHash<QString, QString> opts;
        for (int i = 3; i < args.size(); i += 2) {
            const QString name = args[i].startsWith(QLatin1String("--")) ? args[i].mid(2) : QString();
            if (name.isEmpty() || (!form->required.contains(name) && name != QLatin1String("page")))
                throw BadInput{QStringLiteral("unknown option \"%1\" for %2").arg(args[i], args[0]), true};
            if (i + 1 >= args.size())
                throw BadInput{QStringLiteral("%1 wants a value").arg(args[i])};
            if (opts.contains(name))
                throw BadInput{QStringLiteral("%1 is given twice").arg(args[i])};
            opts.insert(name, args[i + 1]);
        }
        for (const QString &name : form->required)
            if (!opts.contains(name))
                throw BadInput{QStringLiteral("%1 wants --%2").arg(args[0], name)};

        const QString in = args[1], out = args[2];
        if (sameFile(in, out))
            throw BadInput{QStringLiteral("OUT \"%1\" is IN itself; IN is never changed, so give another OUT")
                               .arg(out)};
        QString names;
        if (opts.contains(QStringLiteral("names"))) {
            QString error;
            if (!ReadNameListFile(opts.value(QStringLiteral("names")), names, error))
                throw Unusable{error};
        }
        // Not freed: the process ends right after.
        Workbook &book = *new Workbook;
        load(book, in);
        const int index = opts.contains(QStringLiteral("page"))
            ? pageIndex(book, opts.value(QStringLiteral("page")), in)
            : book.activePageIndex();
        if (index < 0 || index >= book.pageCount())
            throw Unusable{QStringLiteral("\"%1\" has no page").arg(in)};
        Page &page = book.page(index);

        ToolOutcome outcome;
        ColumnTool tool = ColumnTool::FastReplace;
        const QString cmd = args[0];
        if (cmd == u"replace") {
            outcome = FastReplace(page, columnArg(opts, "column"), opts.value("source"), opts.value("replace"));
        } else if (cmd == u"explode") {
            tool = ColumnTool::ExplodeColumn;
            outcome = ExplodeColumn(page, columnArg(opts, "column"), opts.value("divider"), columnArg(opts, "start"));
        } else if (cmd == u"extract") {
            tool = ColumnTool::ExtractParam;
            outcome = ExtractParam(page, columnArg(opts, "column"), names, columnArg(opts, "to"));
        } else if (cmd == u"to-range") {
            tool = ColumnTool::ConvertSetValueToRange;
            outcome = ConvertSetValueToRange(page, columnArg(opts, "column"));
        } else {
            tool = ColumnTool::DuplicateFromUpCells;
            outcome = DuplicateEmptyFromUpCells(page);
        }
        book.saveToFile(out);
        if (outcome.ran)
            std::printf("%s\n", qPrintable(closingMessage(tool, outcome.count).text));
        return 0;
    } catch (const BadInput &e) {
        std::fprintf(stderr, "xlstool: %s\n", qPrintable(e.message));
        if (e.wrongOption)
            std::fputs(kUsage, stderr);
        return 2;
    } catch (const Unusable &e) {
        std::fprintf(stderr, "xlstool: %s\n", qPrintable(e.message));
        return 1;
    } catch (const KException &e) {
        std::fprintf(stderr, "xlstool: %s: %s\n", qPrintable(e.className()), qPrintable(e.message()));
        return 1;
    }
}

} // namespace

static void writeOut(const QByteArray &b) { std::fwrite(b.constData(), 1, size_t(b.size()), stdout); }

static int run(const QStringList &args)
{
    if (const int code = clihelp::answer(args, "xlstool", help()); code >= 0)
        return code;
    if (args.isEmpty())
        return usage();
    if (const int code = runColumnTool(args); code >= 0)
        return code;
    // dump, build and csv take no options.
    for (const QString &a : args)
        if (a.startsWith(QLatin1String("--")))
            return usage();
    try {
        const QString cmd = args[0];
        if (cmd == u"dump" && args.size() == 2) {
            Workbook book;
            load(book, args[1]);
            writeOut(QJsonDocument(XlsJson::toJson(book)).toJson(QJsonDocument::Indented));
            return 0;
        }
        if (cmd == u"build" && args.size() == 3) {
            QFile f(args[1]);
            if (!f.open(QIODevice::ReadOnly))
                throw KException(QStringLiteral("Cannot open \"%1\": %2").arg(args[1], f.errorString()));
            QJsonParseError err;
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
            if (!doc.isObject())
                throw KException(QStringLiteral("\"%1\" is not a JSON object: %2").arg(args[1], err.errorString()));
            Workbook book;
            XlsJson::fromJson(doc.object(), book);
            book.saveToFile(args[2]);
            return 0;
        }
        if (cmd == u"csv" && (args.size() == 2 || args.size() == 3)) {
            // Not freed: the process ends right after, and freeing every cell
            // one by one would only cost time.
            Workbook &book = *new Workbook;
            load(book, args[1]);
            int index = book.activePageIndex();
            if (args.size() == 3) {
                index = cli::pageArgument(book, args[2]);
                if (index < 0)
                    throw KException(noPage(args[2], args[1]));
            }
            XlsJson::writeCsv(book.page(index),
                              [](const char *data, size_t size) { std::fwrite(data, 1, size, stdout); });
            return 0;
        }
    } catch (const KException &e) {
        std::fprintf(stderr, "xlstool: %s: %s\n", qPrintable(e.className()), qPrintable(e.message()));
        return 1;
    }
    return usage();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return clihelp::runMain("xlstool", app.arguments(), run);
}
