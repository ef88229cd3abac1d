#include "lumora/ufrmMain.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

namespace {

const char *const kUsage = "usage: lumora [FILE.poc]\n";
const char *const kHelp =
    "usage: lumora [FILE.poc]\n"
    "Seven-segment display code generator: assign port bits to segments, read the\n"
    "code of a pattern in five notations, write code tables for C or Pascal and\n"
    "read such tables back.\n"
    "\n"
    "  FILE.poc       a pin-out file to load at start\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n";

} // namespace

int main(int argc, char **argv)
{
    // Answered before the window system is touched, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--version")) {
            std::puts("lumora 1.1");
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    // Qt has taken its own options out; what is left is at most one file.
    const QStringList args = app.arguments().mid(1);
    if (args.size() > 1 || (args.size() == 1 && args[0].startsWith(QLatin1Char('-')))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    lumora::TfrmMain w;
    w.CenterOnScreen();
    w.show();
    // A file opened from the desktop arrives as the one argument.
    if (!args.isEmpty())
        w.LoadPocFile(args.first());
    return app.exec();
}
