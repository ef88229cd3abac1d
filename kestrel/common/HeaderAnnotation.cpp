/*
 * Reads and writes the "|"-separated header annotation and parameter cell texts. TCellFields
 * splits a text once and answers by 1-based field number, with a missing field reading as empty.
 * The edit readings trim every field and validate the select value type. The import readings trim
 * the whole cell first and upper-case UPID and unit with catalogueUpcase. readFlags is shared by
 * both, and the compose functions write the fields back in the same order the readers take them.
 */
#include "common/HeaderAnnotation.h"

#include "common/CatalogueCase.h"

static const QString kSep = QStringLiteral("|");

const QStringList &SelValueTypeNames()
{
    // The index is the stored number: 14 is "Value showing precision"
    // (SelValueTypeShowingPrecision) and 15, the last, matches MaxSelValueType.
    static const QStringList names = {
        QString(),
        QStringLiteral("Min value only"),
        QStringLiteral("Type value only"),
        QStringLiteral("Max value only"),
        QStringLiteral("Text value only"),
        QStringLiteral("Boolean value only"),
        QStringLiteral("Average of max and min values"),
        QStringLiteral("Average of any numerical values"),
        QStringLiteral("Range of max and min values"),
        QStringLiteral("Range of any numerical values"),
        QStringLiteral("First numeric value with min"),
        QStringLiteral("First numeric value with type"),
        QStringLiteral("First numeric value with max"),
        QStringLiteral("Set of numeric values"),
        QStringLiteral("Value showing precision"),
        QStringLiteral("Boolean from type"),
    };
    return names;
}

const QStringList &ValTypeNames()
{
    // Indices follow TValType, so ValTypeNames()[vtString] is "String".
    static const QStringList names = {QString(), QStringLiteral("Float"), QStringLiteral("String"),
                                      QStringLiteral("Boolean")};
    return names;
}

QString ValTypeLetter(int valType)
{
    switch (valType) {
    case vtFloat:
        return QStringLiteral("F");
    case vtString:
        return QStringLiteral("S");
    case vtBoolean:
        return QStringLiteral("B");
    default:
        return QString();
    }
}

// Only the exact single upper-case letters count; "f", "" or "Float" read as vtNone here.
static int valTypeOfLetter(QStringView letter)
{
    if (letter == u"F")
        return vtFloat;
    if (letter == u"S")
        return vtString;
    if (letter == u"B")
        return vtBoolean;
    return vtNone;
}

TCellFields::TCellFields(const QString &text)
    : m_fields(SplitString(text, kSep))
{
}

// Two fields means at least one "|" after trimming: "A" is not annotated, while "A|" is, even with
// an empty name.
bool IsHeaderAnnotated(const QString &cellText) { return TCellFields(TrimText(cellText)).count() >= 2; }

// Fields 8..11 are flags; each is a fixed upper-case word.
static void readFlags(const TCellFields &f, THeaderAnnotation &a)
{
    // Fields are trimmed but compared case-sensitively, so "nobaseparam" leaves NoBP false.
    a.NoBP = f.trimmed(8) == u"NOBASEPARAM";
    a.NoLToBP = f.trimmed(9) == u"NOLINKTOBP";
    a.UsageAsNominal = f.trimmed(10) == u"NOMINAL";
    a.SkipParam = f.trimmed(11) == u"SKIP";
}

THeaderAnnotation ReadHeaderAnnotationForEdit(const QString &cellText)
{
    const TCellFields f(cellText);
    THeaderAnnotation a;
    // QString::toUpper is used here, unlike the import's catalogueUpcase, so a UPID containing "ß"
    // reads with "SS" in the edit dialog.
    a.UPID = f.trimmed(1).toUpper();
    a.Name = f.trimmed(2);
    a.UnitPrefix = f.trimmed(3);
    a.Description = f.trimmed(4);
    const int sel = StrToIntDef0(f.trimmed(5));
    // Out-of-range or non-numeric text reads as 0: "16", "-1" and "x" all give 0.
    a.SelValueType = sel >= 1 && sel <= MaxSelValueType ? sel : 0;
    a.ValType = valTypeOfLetter(f.trimmed(6));
    a.TestCond = f.trimmed(7);
    readFlags(f, a);
    return a;
}

bool ReadHeaderAnnotationForImport(const QString &cellText, THeaderAnnotation &annotation)
{
    const TCellFields f(TrimText(cellText));
    if (f.count() < 2)
        return false;
    THeaderAnnotation a;
    // Upper case as the catalogue's lookups compare it.
    a.UPID = catalogueUpcase(f.trimmed(1));
    a.Name = f.trimmed(2);
    a.UnitPrefix = catalogueUpcase(f.trimmed(3));
    a.Description = f.trimmed(4);
    // No range check, only the low 8 bits: "257" reads as 1 and "-1" as 255.
    a.SelValueType = StrToIntDef0(f.raw(5)) & 0xFF;
    a.ValType = valTypeOfLetter(QStringView(f.raw(6)).left(1));
    a.TestCond = f.trimmed(7);
    readFlags(f, a);
    annotation = a;
    return true;
}

QString ComposeHeaderAnnotation(const THeaderAnnotation &a)
{
    QString s;
    s += a.UPID + kSep + a.Name + kSep + a.UnitPrefix + kSep + a.Description + kSep;
    // A select value type of 0 writes an empty field, which both readers take back as 0.
    if (a.SelValueType >= 1)
        s += QString::number(a.SelValueType);
    s += kSep;
    s += ValTypeLetter(a.ValType) + kSep;
    s += a.TestCond + kSep;
    s += (a.NoBP ? QStringLiteral("NOBASEPARAM") : QString()) + kSep;
    s += (a.NoLToBP ? QStringLiteral("NOLINKTOBP") : QString()) + kSep;
    s += (a.UsageAsNominal ? QStringLiteral("NOMINAL") : QString()) + kSep;
    // The last field has no trailing separator, so eleven fields are joined by ten "|".
    if (a.SkipParam)
        s += QStringLiteral("SKIP");
    return s;
}

TParamCellText ReadParamCellForEdit(const QString &cellText)
{
    const TCellFields f(cellText);
    TParamCellText c;
    // The value is upper-cased with QString::toUpper, while test condition and unit stay as
    // written apart from trimming.
    c.Value = f.trimmed(1).toUpper();
    c.TestCond = f.trimmed(2);
    c.Unit = f.trimmed(3);
    c.FieldCount = f.count();
    return c;
}

TParamCellText ReadParamCellForImport(const QString &cellText)
{
    const TCellFields f(TrimText(cellText));
    TParamCellText c;
    // Only the cell's ends were trimmed: in " 5 | mA " the value keeps its trailing blank and the
    // unit its leading one.
    c.Value = f.raw(1);
    c.TestCond = f.raw(2);
    c.Unit = catalogueUpcase(f.raw(3));
    c.FieldCount = f.count();
    return c;
}

QString ComposeParamCellText(const QString &value, const QString &testCond, const QString &unit)
{
    // Nothing is escaped, so a "|" inside the value or test condition is read back as an extra
    // field.
    return value + kSep + testCond + kSep + unit;
}
