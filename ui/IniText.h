#pragma once
// An INI file kept line for line, for the settings file and the pin-out
// files. Reading finds sections and keys as common INI readers do (names
// without regard to ASCII case, blanks around names and values ignored, the
// first of repeated keys counts, sections of the same name read as one).
// Writing changes only the values of the keys it is asked to set and adds
// the keys and sections that are missing; every other byte (comments, blank
// lines, lines without "=", other and repeated sections, CR LF or LF line
// ends, a UTF-8 byte order mark, the spacing around "=") stays as it was.
//
// QtCore only; no widgets.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

class IniText {
public:
    // Takes the bytes of a file. False, with a readable reason, for text that
    // could not be written back faithfully line by line (UTF-16 or UTF-32,
    // NUL bytes); the object is then empty.
    bool parse(const QByteArray &bytes, QString *why = nullptr);

    bool hasSection(const QByteArray &section) const;
    // The first value of `key` in the sections named `section`, without the
    // blanks around it, byte for byte.
    std::optional<QByteArray> value(const QByteArray &section, const QByteArray &key) const;

    // Sets every occurrence of `key` in the sections named `section` to
    // `value` in place; when there is none, adds the key at the end of the
    // keys of the first such section, or a new section at the end of the
    // file. False, and nothing changed, for a value that would break its line
    // (CR, LF or NUL): a value never makes a key or section of its own.
    bool setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);

    static bool isStorable(const QByteArray &value);

    QByteArray toBytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray text; // without its line end
        QByteArray end;  // "\r\n", "\n", "\r" or empty for a last line without one
        Kind kind = Kind::Other;
        QByteArray name; // section or key name
        int valueStart = 0;
        int valueEnd = 0;
    };
    static Line classify(QByteArray text, QByteArray end);
    static bool sameName(const QByteArray &a, const QByteArray &b);

    QByteArray m_bom;
    QByteArray m_newline = "\n";
    std::vector<Line> m_lines;
};
