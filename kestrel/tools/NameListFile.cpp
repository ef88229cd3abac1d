/*
 * Reads and writes name-list files of one name per line. Reading guesses the encoding step by
 * step. A byte-order mark settles UTF-8 or UTF-16; failing that, text that decodes cleanly as
 * UTF-8 is kept as is. Otherwise the uchardet guess and several 8-bit code pages, the system's
 * included, are decoded with iconv and scored by how many lines read as electrical units, and the
 * best-scoring text wins. Writing puts out UTF-8 lines, each ending in '\n', through safesave.
 */
#include "tools/NameListFile.h"

#include "common/TextSearch.h"
#include "ui/SafeSave.h"

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <uchardet.h>

namespace {

// `bytes` in `charset` (an iconv name); false when iconv does not know the
// name or the bytes are not valid in it.
bool decodeAs(const QByteArray &bytes, const QByteArray &charset, QString &out)
{
    if (charset.isEmpty())
        return false;
    iconv_t cd = iconv_open("UTF-8", charset.constData());
    if (cd == iconv_t(-1))
        return false;
    // Four output bytes per input byte covers any charset in which one byte yields at most one
    // character. If the room ran out, iconv would stop with an error and the decode would count as
    // failed.
    QByteArray utf8(bytes.size() * 4 + 16, Qt::Uninitialized);
    // iconv takes a non-const pointer but only reads the input.
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *to = utf8.data();
    size_t toLeft = size_t(utf8.size());
    const size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
    iconv_close(cd);
    // Any stop before the end, whether from invalid bytes or a truncated sequence, fails the whole
    // decode.
    if (r == size_t(-1) || inLeft != 0)
        return false;
    // toLeft is the unused room at the end of the buffer.
    utf8.truncate(utf8.size() - qsizetype(toLeft));
    out = QString::fromUtf8(utf8);
    return true;
}

QByteArray detectedCharset(const QByteArray &bytes)
{
    uchardet_t ud = uchardet_new();
    QByteArray name;
    // uchardet_handle_data returns 0 on success. The name is upper-cased so it can be compared
    // with "UTF-8" and "ASCII"; an empty name later makes decodeAs fail.
    if (uchardet_handle_data(ud, bytes.constData(), size_t(bytes.size())) == 0) {
        uchardet_data_end(ud);
        name = QByteArray(uchardet_get_charset(ud)).toUpper();
    }
    uchardet_delete(ud);
    return name;
}

// Lines that are an electrical unit with or without a decimal prefix, in
// Cyrillic or Latin letters: the usual content of a name list, and what tells
// the 8-bit code pages apart on a few short lines.
int unitLines(const QString &text)
{
    // The set is built once, on the first call. It holds entries such as "мкФ", "kOhm" and "µF".
    static const QSet<QString> units = [] {
        const char *cyrPrefixes[] = {"", "п", "н", "мк", "м", "к", "М", "Г"};
        const char *cyrBases[] = {"А", "В", "Вт", "Ом", "Ф", "Гн", "Гц", "ВА", "дБ"};
        const char *latPrefixes[] = {"", "p", "n", "u", "µ", "m", "k", "M", "G"};
        const char *latBases[] = {"A", "V", "W", "Ohm", "Ω", "F", "H", "Hz", "VA", "dB"};
        QSet<QString> all;
        for (const char *p : cyrPrefixes)
            for (const char *b : cyrBases)
                all << QString::fromUtf8(p) + QString::fromUtf8(b);
        for (const char *p : latPrefixes)
            for (const char *b : latBases)
                all << QString::fromUtf8(p) + QString::fromUtf8(b);
        return all;
    }();
    int n = 0;
    for (const QString &line : NameListLines(text))
        if (units.contains(line.trimmed()))
            ++n;
    return n;
}

} // namespace

QString DecodeNameList(const QByteArray &bytes, const QByteArray &fallback)
{
    // The UTF-8 mark is stripped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // If UTF-16 decoding reports an error, the later attempts still run.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The decoder takes the byte order from the mark and drops it.
        QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        const QString text = utf16.decode(bytes);
        if (!utf16.hasError())
            return text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8.decode(bytes);
    // Plain ASCII is valid UTF-8, so it also ends here.
    if (!utf8.hasError())
        return asUtf8;

    // The detector's answer stands unless another code page reads more lines
    // as units.
    QString best;
    bool found = false;
    int bestUnits = 0;
    const QByteArray detected = detectedCharset(bytes);
    // A guess of UTF-8 or ASCII is skipped because UTF-8 decoding has already failed.
    if (detected != "UTF-8" && detected != "ASCII" && decodeAs(bytes, detected, best)) {
        found = true;
        bestUnits = unitLines(best);
    }
    for (const QByteArray &other : {QByteArray("WINDOWS-1251"), QByteArray("KOI8-R"), QByteArray("IBM866"),
                                    QByteArray("WINDOWS-1252"), fallback}) {
        QString text;
        if (!decodeAs(bytes, other, text))
            continue;
        const int units = unitLines(text);
        // A candidate needs strictly more unit lines to win, so ties keep the detector's answer or
        // the earlier candidate. For example, KOI8-R from the detector with 0 unit lines loses to
        // WINDOWS-1251 with 4.
        if (units > bestUnits) {
            best = text;
            bestUnits = units;
            found = true;
        }
    }
    // found is false when the detector's charset failed and no candidate scored above zero.
    if (found)
        return best;
    if (decodeAs(bytes, fallback, best))
        return best;
    // Latin-1 maps every byte to a character, so this last step cannot fail.
    return QString::fromLatin1(bytes);
}

QByteArray SystemEightBitEncoding()
{
    // The codeset is that of the current C locale; ANSI_X3.4-1968 is glibc's name for ASCII.
    const QByteArray codeset = QByteArray(nl_langinfo(CODESET)).toUpper();
    if (!codeset.isEmpty() && codeset != "UTF-8" && codeset != "ANSI_X3.4-1968" && codeset != "ASCII")
        return codeset;
    // For UTF-8 or ASCII locales, a Windows code page is chosen from the system language, with
    // WINDOWS-1252 as the default.
    switch (QLocale::system().language()) {
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Serbian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
        return "WINDOWS-1251";
    case QLocale::Czech:
    case QLocale::Polish:
    case QLocale::Hungarian:
    case QLocale::Slovak:
    case QLocale::Slovenian:
    case QLocale::Croatian:
    case QLocale::Romanian:
        return "WINDOWS-1250";
    case QLocale::Greek:
        return "WINDOWS-1253";
    case QLocale::Turkish:
        return "WINDOWS-1254";
    case QLocale::Hebrew:
        return "WINDOWS-1255";
    case QLocale::Arabic:
        return "WINDOWS-1256";
    case QLocale::Lithuanian:
    case QLocale::Latvian:
    case QLocale::Estonian:
        return "WINDOWS-1257";
    default:
        return "WINDOWS-1252";
    }
}

bool ReadNameListFile(const QString &path, QString &text, QString &error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // readAll can return partial data, so the device error is checked before decoding.
    if (f.error() != QFileDevice::NoError) {
        error = QStringLiteral("Cannot read file \"%1\". %2").arg(path, f.errorString());
        return false;
    }
    // The system's 8-bit encoding serves as the fallback when the guesses do not settle the
    // charset.
    text = DecodeNameList(bytes, SystemEightBitEncoding());
    return true;
}

bool WriteNameListFile(const QString &path, const QString &text, QString &error)
{
    QByteArray out;
    // Each line, the last one included, ends in '\n', and no byte-order mark is written.
    for (const QString &line : NameListLines(text)) {
        out += line.toUtf8();
        out += '\n';
    }
    safesave::Error e;
    if (!safesave::writeFile(path, out, &e)) {
        // The message carries the path and the text of safesave's error.
        error = QStringLiteral("Cannot write file \"%1\". %2").arg(path, e.text);
        return false;
    }
    return true;
}
