#pragma once
// --help and --version, answered the same way by every command-line program:
// on standard output, exit status 0, before anything else is looked at. And
// the one rule for output that could not be written.

#include <QStringList>
#include <cerrno>
#include <new>
#include <cstdio>
#include <cstring>

#ifndef KL_VERSION
#define KL_VERSION "unknown"
#endif

namespace clihelp {

// Prints the help or the version when an argument asks for one and returns
// the exit status 0; -1 when none does.
inline int answer(const QStringList &args, const char *program, const QString &help)
{
    for (const QString &a : args) {
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(help.toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (a == QLatin1String("--version")) {
            std::printf("%s %s\n", program, KL_VERSION);
            return 0;
        }
    }
    return -1;
}

// What the exit statuses of every command-line program mean, for --help
// (and so the manual pages) and the README alike.
inline QString exitStatusTable()
{
    return QStringLiteral(
        "Exit status:\n"
        "  0  done; nothing went wrong\n"
        "  1  the work ran but not all of it succeeded: an error was logged or shown,\n"
        "     a catalogue failed its check, an output (standard output too) could not\n"
        "     be written, or a signal stopped the run\n"
        "  2  the work did not start: wrong arguments, or an input that cannot be used\n"
        "     (a file that cannot be read or is not there, a page, class, element type\n"
        "     or catalogue that is not there, a server that cannot be reached or\n"
        "     refuses the login, an output that would overwrite an input or an\n"
        "     existing catalogue)\n");
}

// Set by a program that told the loss of its output itself, with more than
// finish() knows.
inline bool &outputLossTold()
{
    static bool told = false;
    return told;
}

// The exit status of a program that ended with `status`, once standard
// output is flushed: output that could not be written (a full disk, a closed
// pipe) makes a run that otherwise succeeded exit 1, said on standard error,
// since whoever reads the output would take a part for the whole.
inline int finish(const char *program, int status)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return status;
    if (outputLossTold())
        return status == 0 ? 1 : status;
    if (!flushed && errno != 0)
        std::fprintf(stderr, "%s: standard output could not be written: %s\n", program, std::strerror(errno));
    else
        std::fprintf(stderr, "%s: standard output could not be written\n", program);
    return status == 0 ? 1 : status;
}

// Runs `run` on the program's arguments (after its name) and finishes its
// output. Memory running out is told as an error like any other, never as
// an abort; whatever the run had not finished is not done.
inline int runMain(const char *program, const QStringList &arguments, int (*run)(const QStringList &))
{
    try {
        return finish(program, run(arguments.mid(1)));
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: there is not enough memory to go on; the run stopped\n", program);
        return 1;
    }
}

// "  NAME  text" lines of an options list, the texts lined up and wrapped
// at 79 columns.
struct Row {
    QString name;
    QString text;
};
inline QString table(const QList<Row> &rows)
{
    qsizetype width = 0;
    for (const Row &r : rows)
        width = std::max(width, r.name.size());
    width = std::min<qsizetype>(width, 24);
    QString out;
    for (const Row &r : rows) {
        QString line = QStringLiteral("  ") + r.name;
        const qsizetype indent = 2 + width + 2;
        if (line.size() + 2 > indent) {
            out += line + QLatin1Char('\n');
            line = QString(indent, QLatin1Char(' '));
        } else {
            line = line.leftJustified(indent);
        }
        for (const QString &word : r.text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (line.size() > indent && line.size() + 1 + word.size() > 79) {
                out += line + QLatin1Char('\n');
                line = QString(indent, QLatin1Char(' '));
            }
            if (line.size() > indent)
                line += QLatin1Char(' ');
            line += word;
        }
        out += line + QLatin1Char('\n');
    }
    return out;
}

} // namespace clihelp
