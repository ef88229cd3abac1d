#pragma once
// --help and --version, answered the same way by every command-line program:
// on standard output, exit status 0, before anything else is looked at.

#include <QStringList>
#include <cstdio>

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
