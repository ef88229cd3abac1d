#include "common/TextSearch.h"

#include "common/ParamData.h"

bool IsNotDigit(QChar C) { return C < u'0' || C > u'9'; }

bool IsValueChar(QChar C)
{
    return !IsNotDigit(C) || C == u'+' || C == u'-' || C == u',' || C == u'.' || C == u' ';
}

// Where the run of value characters ending right before `end` starts.
static qsizetype valueStart(QStringView S, qsizetype end)
{
    qsizetype begin = end;
    while (begin > 0 && IsValueChar(S[begin - 1]))
        --begin;
    return begin;
}

QString GetValueBefore(const QString &S, int P)
{
    if (P <= 1 || S.isEmpty())
        return QString();
    const qsizetype end = std::min<qsizetype>(P - 1, S.size()); // characters S[1..end] (1-based) lie before P
    const qsizetype begin = valueStart(S, end);
    return S.mid(begin, end - begin);
}

QStringList NameListLines(const QString &Names)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = Names.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Names[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << Names.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && Names[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << Names.mid(start);
    return lines;
}

QString ExtractParamValue(const QString &S, const QString &Names)
{
    if (S.isEmpty() || Names.isEmpty())
        return QString();
    QString buffer;
    return ExtractParamValueView(S, NameListLines(Names), buffer).toString();
}

QStringView ExtractParamValueView(QStringView S, const QStringList &Names, QString &Buffer)
{
    QStringView R;
    if (S.isEmpty())
        return R;
    for (const QString &N : Names) {
        const qsizetype L = N.size();
        if (L == 0)
            continue; // an empty name never occurs
        const qsizetype at = S.indexOf(N); // exact, case-sensitive
        if (at < 0)
            continue;
        // Only the first occurrence counts; a digit right after it rules the
        // name out (5mA5 is no "mA" value).
        if (at + L < S.size() && !IsNotDigit(S[at + L]))
            continue;
        const qsizetype begin = valueStart(S, at);
        Buffer.resize(0);
        Buffer.append(S.mid(begin, at - begin)).append(N);
        R = TrimView(Buffer);
        if (R.size() > L)
            return R;
    }
    return R;
}

bool SameTextIgnoringCase(QStringView A, QStringView B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

TIntegerArray FindAllPositions(const QString &S, const QString &Sub)
{
    TIntegerArray positions;
    const qsizetype n = S.size(), m = Sub.size();
    if (n == 0 || m == 0 || m > n)
        return positions;
    // Every start position is a candidate, so overlapping matches count:
    // the next search starts one character after the last match.
    for (qsizetype i = S.indexOf(Sub, 0, Qt::CaseInsensitive); i >= 0 && i + m <= n;
         i = S.indexOf(Sub, i + 1, Qt::CaseInsensitive))
        positions << qint32(i + 1);
    return positions;
}
