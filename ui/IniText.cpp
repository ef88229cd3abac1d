/*
 * Parses INI bytes into Line records, each holding its exact text and line end plus the kind, name
 * and value range found by classify; toBytes joins them back byte for byte. value and hasSection
 * scan the lines in order, tracking whether the latest header matches. setValue edits value ranges
 * in place or inserts new lines using the first line end seen in the file. parse resets every
 * member first, so an object reused for another file keeps nothing from the last one.
 */
#include "ui/IniText.h"

namespace {

// Only space and tab count as blanks around keys and values; other whitespace stays part of them.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

// Qt::CaseInsensitive on QByteArray folds ASCII letters only; other bytes must match exactly.
bool IniText::sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool IniText::isStorable(const QByteArray &value)
{
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

IniText::Line IniText::classify(QByteArray text, QByteArray end)
{
    Line line;
    line.text = std::move(text);
    line.end = std::move(end);
    const QByteArray &t = line.text;
    int i = 0;
    while (i < t.size() && isBlank(t[i]))
        ++i;
    // Blank lines and lines starting with ; or # stay Other, and no lookup matches them.
    if (i == t.size() || t[i] == ';' || t[i] == '#')
        return line;
    if (t[i] == '[') {
        // A header without its "]" still starts a section, so that the keys
        // below it are not taken for keys of the section above.
        const int close = t.indexOf(']', i + 1);
        line.kind = Kind::Section;
        // Without "]" the name runs to the end of the line, so "[ Pins " gives "Pins" after
        // trimmed().
        line.name = t.mid(i + 1, (close < 0 ? t.size() : close) - i - 1).trimmed();
        return line;
    }
    // Only the first "=" splits, so a value may contain "=". For "  Port = COM3 ": i = 2, eq = 7,
    // the key is "Port", and the value range [9, 13) is "COM3".
    const int eq = t.indexOf('=', i);
    if (eq < 0)
        return line;
    int keyEnd = eq;
    while (keyEnd > i && isBlank(t[keyEnd - 1]))
        --keyEnd;
    if (keyEnd == i)
        return line; // "=value": no key
    line.kind = Kind::Key;
    line.name = t.mid(i, keyEnd - i);
    int vs = eq + 1;
    while (vs < t.size() && isBlank(t[vs]))
        ++vs;
    int ve = int(t.size());
    while (ve > vs && isBlank(t[ve - 1]))
        --ve;
    line.valueStart = vs;
    line.valueEnd = ve;
    return line;
}

bool IniText::parse(const QByteArray &bytes, QString *why)
{
    m_bom.clear();
    m_lines.clear();
    m_newline = "\n";
    auto refuse = [why](const char *reason) {
        if (why)
            *why = QString::fromLatin1(reason);
        return false;
    };
    // A UTF-16 byte order mark in either order; other UTF-16 or UTF-32 text fails the NUL check
    // below.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return refuse("it is stored as UTF-16 or UTF-32 text");
    if (bytes.contains('\0'))
        return refuse("it holds NUL bytes, so it is no plain text");
    int pos = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_bom = bytes.left(3);
        pos = 3;
    }
    bool styleSeen = false;
    const int n = int(bytes.size());
    while (pos < n) {
        int e = pos;
        // A line ends at LF, CR or CR LF; the next step takes CR LF as one end.
        while (e < n && bytes[e] != '\n' && bytes[e] != '\r')
            ++e;
        int next = e;
        if (e < n)
            next = (bytes[e] == '\r' && e + 1 < n && bytes[e + 1] == '\n') ? e + 2 : e + 1;
        QByteArray end = bytes.mid(e, next - e);
        // The first line end seen becomes the style for added lines. A file with none keeps "\n".
        if (!styleSeen && !end.isEmpty()) {
            m_newline = end;
            styleSeen = true;
        }
        // The last line gets an empty end when the file has no final line break, so toBytes
        // repeats that exactly.
        m_lines.push_back(classify(bytes.mid(pos, e - pos), std::move(end)));
        pos = next;
    }
    return true;
}

bool IniText::hasSection(const QByteArray &section) const
{
    for (const Line &l : m_lines) {
        if (l.kind == Kind::Section && sameName(l.name, section))
            return true;
    }
    return false;
}

std::optional<QByteArray> IniText::value(const QByteArray &section, const QByteArray &key) const
{
    bool inSection = false;
    for (const Line &l : m_lines) {
        if (l.kind == Kind::Section)
            inSection = sameName(l.name, section);
        else if (inSection && l.kind == Kind::Key && sameName(l.name, key))
            return l.text.mid(l.valueStart, l.valueEnd - l.valueStart);
    }
    return std::nullopt;
}

bool IniText::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    // The key and section are checked too, since new lines are built from them and a CR or LF
    // would split a line.
    if (!isStorable(value) || !isStorable(key) || !isStorable(section))
        return false;
    bool inSection = false;
    bool found = false;
    int firstHeader = -1;
    // The loop does not stop at a match: every copy of the key in every same-named section is set.
    for (int i = 0; i < int(m_lines.size()); ++i) {
        Line &l = m_lines[size_t(i)];
        if (l.kind == Kind::Section) {
            inSection = sameName(l.name, section);
            if (inSection && firstHeader < 0)
                firstHeader = i;
        } else if (inSection && l.kind == Kind::Key && sameName(l.name, key)) {
            // Only the value range is replaced; the key, the spacing around "=" and any blanks
            // after the value are kept.
            l.text = l.text.left(l.valueStart) + value + l.text.mid(l.valueEnd);
            // valueEnd must follow the new length, so that a later setValue or value call reads
            // the right range.
            l.valueEnd = l.valueStart + int(value.size());
            found = true;
        }
    }
    if (found)
        return true;

    // Where the first section's keys end: its last key line before the next
    // header, so comments and blank lines that lead into the next section
    // stay with it.
    int insertAt = firstHeader + 1;
    if (firstHeader >= 0) {
        for (int i = firstHeader + 1; i < int(m_lines.size()) && m_lines[size_t(i)].kind != Kind::Section; ++i) {
            if (m_lines[size_t(i)].kind == Kind::Key)
                insertAt = i + 1;
        }
    }
    // A last line without an end would run straight into the line inserted after it.
    auto ensureEnded = [this](int index) {
        if (index >= 0 && index < int(m_lines.size()) && m_lines[size_t(index)].end.isEmpty())
            m_lines[size_t(index)].end = m_newline;
    };
    if (firstHeader < 0) {
        if (!m_lines.empty()) {
            ensureEnded(int(m_lines.size()) - 1);
            // A blank line separates the new section only when the file's last line has content.
            if (!m_lines.back().text.trimmed().isEmpty())
                m_lines.push_back(classify(QByteArray(), m_newline));
        }
        m_lines.push_back(classify('[' + section + ']', m_newline));
        // The section was added last, so inserting at the end appends the key right after it.
        insertAt = int(m_lines.size());
    }
    // Worked example: "[a]\nx=1" with ("a", "y", "2") gives insertAt 2. Line "x=1" gets "\n", then
    // "y=2\n" is added, giving "[a]\nx=1\ny=2\n".
    ensureEnded(insertAt - 1);
    m_lines.insert(m_lines.begin() + insertAt, classify(key + '=' + value, m_newline));
    return true;
}

QByteArray IniText::toBytes() const
{
    // The byte order mark removed by parse goes back in front.
    QByteArray out = m_bom;
    for (const Line &l : m_lines)
        out += l.text + l.end;
    return out;
}
