// kestrel-catalogue: makes catalogue files from the built-in schema and
// checks a file exactly as Kestrel's Connect command does.
//
//   kestrel-catalogue create FILE [--demo]
//   kestrel-catalogue check CATALOGUE [--user NAME] [--password-file FILE]
//
// CATALOGUE is a file or HOST[/PORT]:PATH on a server. A server that cannot
// be reached, a refused login, a missing database and a malformed server
// name are said in one line on standard error, with exit status 2. check
// prints "ok", or each box Connect would show, or each procedure of the
// imports that the catalogue lacks; exit status 0 only for "ok".

#include "CliHelp.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

// The boxes the Connect command would show, one line each.
class PrintedBoxes : public ErrorBoxes {
public:
    void showError(const QString &caption, const QString &text) override
    {
        const QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
        if (hold)
            held << line;
        else
            std::printf("%s\n", line.toLocal8Bit().constData());
    }
    // Prints the lines held back.
    void release()
    {
        for (const QString &line : std::as_const(held))
            std::printf("%s\n", line.toLocal8Bit().constData());
        held.clear();
    }
    // Whether lines wait for release(): a server's refusal is said in one
    // line of its own instead.
    bool hold = false;
    QStringList held;
};

const char *const kUsage = "usage: kestrel-catalogue create FILE [--demo]\n"
                           "       kestrel-catalogue check CATALOGUE [--user NAME] [--password-file FILE]\n"
                           "CATALOGUE: a file or HOST[/PORT]:PATH on a server\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

QString help()
{
    return QString::fromLatin1(kUsage)
        + QStringLiteral("\nMakes Kestrel catalogue files (Firebird .fdb) and checks them as Kestrel's\n"
                         "Connect command does.\n\nCommands:\n")
        + clihelp::table({
            {"create FILE", "create FILE as an empty catalogue; an existing file is never overwritten"},
            {"check CATALOGUE", "attach CATALOGUE (a file or HOST[/PORT]:PATH on a server) and check its tables "
                                "and version; prints \"ok\" or what Kestrel would show"},
        })
        + QStringLiteral("\nOptions:\n")
        + clihelp::table({
            {"--demo", "with create: fill the catalogue with the demo classes, parameters and element types"},
            {"--user NAME", "with check: the user name for a server (default ISC_USER, else SYSDBA)"},
            {"--password-file FILE", "with check: the server password, the first line of FILE (default "
                                     "ISC_PASSWORD)"},
            {"-h, --help", "show this help and exit"},
            {"--version", "show the version and exit"},
        })
        + QStringLiteral("\n") + clihelp::exitStatusTable();
}

int run(const QStringList &args)
{
    if (const int code = clihelp::answer(args, "kestrel-catalogue", help()); code >= 0)
        return code;
    if (args.size() < 2)
        return usage();
    const QString command = args[0];
    const QString file = args[1];

    if (command == QLatin1String("create")) {
        const QStringList options = args.mid(2);
        if (options.size() > 1 || (options.size() == 1 && options[0] != QLatin1String("--demo")))
            return usage();
        // Refused before anything is made: a file there is never overwritten.
        if (QFileInfo::exists(file)) {
            std::fprintf(stderr, "kestrel-catalogue: %s already exists; a catalogue is never written over another "
                                 "file\n",
                         file.toLocal8Bit().constData());
            return 2;
        }
        try {
            catalogue::createCatalogue(file, options.contains(QStringLiteral("--demo")));
        } catch (const KException &e) {
            std::fprintf(stderr, "kestrel-catalogue: %s\n", e.message().toLocal8Bit().constData());
            return 1;
        }
        std::printf("created %s\n", file.toLocal8Bit().constData());
        return 0;
    }

    if (command == QLatin1String("check")) {
        QString user, passwordFile;
        for (int i = 2; i < args.size(); i += 2) {
            if (i + 1 >= args.size())
                return usage();
            if (args[i] == QLatin1String("--user"))
                user = args[i + 1];
            else if (args[i] == QLatin1String("--password-file"))
                passwordFile = args[i + 1];
            else
                return usage();
        }
        CatalogueLogin login;
        QString error, warning;
        if (!resolveLogin(user, passwordFile, login, error, &warning)) {
            std::fprintf(stderr, "kestrel-catalogue: %s\n", error.toLocal8Bit().constData());
            return 2;
        }
        if (!warning.isEmpty())
            std::fprintf(stderr, "kestrel-catalogue: warning: %s\n", warning.toLocal8Bit().constData());
        const CatalogueName name = CatalogueName::parse(file);
        if (!name.malformed.isEmpty()) {
            std::fprintf(stderr, "kestrel-catalogue: %s\n", name.malformed.toLocal8Bit().constData());
            return 2;
        }
        const bool remote = name.remote;
        PrintedBoxes boxes;
        CatalogueSession session(&boxes);
        boxes.hold = remote;
        if (!session.ConnectDB(login.user, file, login.password)) {
            if (remote && !session.attachFailure().isEmpty()) {
                std::fprintf(stderr, "kestrel-catalogue: %s\n", session.attachFailure().toLocal8Bit().constData());
                return 2;
            }
            boxes.release();
            // A file that is not there is an input that cannot be used; one
            // that Connect refuses failed the check.
            return QFileInfo(file).isFile() ? 1 : 2;
        }
        // Connect accepts a catalogue without the procedures; its imports
        // would fail on every row, so the check names them.
        QStringList missing;
        try {
            missing = session.MissingProcedures();
        } catch (const std::exception &e) {
            boxes.showError(exceptionCaption(e), exceptionText(e));
            session.DisconnectDB();
            return 1;
        }
        for (const QString &name : std::as_const(missing))
            std::printf("%s\n", QStringLiteral("Procedure %1 is missing").arg(name).toLocal8Bit().constData());
        if (missing.isEmpty())
            std::printf("ok\n");
        session.DisconnectDB();
        return missing.isEmpty() ? 0 : 1;
    }
    return usage();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return clihelp::runMain("kestrel-catalogue", app.arguments(), run);
}
