// kestrel-catalogue: makes catalogue files from the built-in schema and
// checks a file exactly as Kestrel's Connect command does.
//
//   kestrel-catalogue create FILE [--demo]
//   kestrel-catalogue check FILE
//
// check prints "ok", or each box Connect would show, or each procedure of
// the imports that the catalogue lacks; exit status 0 only for "ok".

#include "CliHelp.h"
#include "db/CatalogueSchema.h"
#include "db/CatalogueSession.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

// The boxes the Connect command would show, one line each.
class PrintedBoxes : public ErrorBoxes {
public:
    void showError(const QString &caption, const QString &text) override
    {
        const QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
        std::printf("%s\n", line.toLocal8Bit().constData());
    }
};

const char *const kUsage = "usage: kestrel-catalogue create FILE [--demo]\n"
                           "       kestrel-catalogue check FILE\n";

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
            {"check FILE", "attach FILE and check its tables and version; prints \"ok\" or what Kestrel would "
                           "show"},
        })
        + QStringLiteral("\nOptions:\n")
        + clihelp::table({
            {"--demo", "with create: fill the catalogue with the demo classes, parameters and element types"},
            {"-h, --help", "show this help and exit"},
            {"--version", "show the version and exit"},
        })
        + QStringLiteral("\nExit status: 0 done, 1 the catalogue could not be made or failed the check,\n"
                         "2 wrong arguments.\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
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
        if (args.size() != 2)
            return usage();
        PrintedBoxes boxes;
        CatalogueSession session(&boxes);
        if (!session.ConnectDB(QStringLiteral("SYSDBA"), file))
            return 1;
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
