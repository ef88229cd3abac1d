#!/usr/bin/env bash
# Remakes the .xls fixtures written by other programs. Needs python3-xlwt,
# LibreOffice (soffice) and Gnumeric (ssconvert); the tests need none of them.
# With XLSTOOL=path/to/xlstool it also has both re-save a file of ours.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here"
/usr/bin/python3 make_fixtures.py "$work"
cp "$work/xlwt_types.xls" "$work/xlwt_types.expected.tsv" "$work/formulas.expected.tsv" .

lo() { # lo SRC OUTNAME
  soffice --headless -env:UserInstallation=file://"$work/lo-profile" \
    --convert-to 'xls:MS Excel 97' --outdir "$work/lo" "$1" >/dev/null 2>&1
  cp "$work/lo/$(basename "${1%.*}").xls" "$2"
}
lo "$work/xlwt_types.xls" lo_types.xls
cp xlwt_types.expected.tsv lo_types.expected.tsv
lo "$work/formulas.csv" lo_formulas.xls
# Our own writer's file, opened and saved again by LibreOffice and Gnumeric.
if [ -n "${XLSTOOL:-}" ]; then
  "$XLSTOOL" build ours.json "$work/ours.xls"
  /usr/bin/python3 - ours.json > "$work/ours.expected.tsv" <<'PY'
import json, sys
def ref(r, c):
    s = ""; c += 1
    while c:
        c, rem = divmod(c - 1, 26); s = chr(65 + rem) + s
    return "%s%d" % (s, r + 1)
book = json.load(open(sys.argv[1], encoding="utf-8"))
for i, p in enumerate(book["pages"]):
    for cell in p["cells"]:
        t = cell["text"].replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")
        print("%d\t%s\t%s" % (i, ref(cell["row"], cell["col"]), t))
PY
  lo "$work/ours.xls" lo_from_ours.xls
  cp "$work/ours.expected.tsv" lo_from_ours.expected.tsv
  ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$work/ours.xls" gnumeric_from_ours.xls 2>/dev/null
  cp "$work/ours.expected.tsv" gnumeric_from_ours.expected.tsv
fi

# LibreOffice converting headless does not recalculate: text results come out
# as 0 and the comparison as 1, which is what its file holds (xlrd agrees).
sed -e 's/^0\tD2\tab$/0\tD2\t0/' -e 's/^0\tB3\tTRUE$/0\tB3\t1/' -e 's/^0\tD4\t3$/0\tD4\t0/' \
  formulas.expected.tsv > lo_formulas.expected.tsv

ssconvert --export-type=Gnumeric_Excel:excel_biff8 xlwt_types.xls gnumeric_types.xls 2>/dev/null
cp xlwt_types.expected.tsv gnumeric_types.expected.tsv
ssconvert --recalc --export-type=Gnumeric_Excel:excel_biff8 lo_formulas.xls gnumeric_formulas.xls 2>/dev/null
cp formulas.expected.tsv gnumeric_formulas.expected.tsv
rm -f formulas.expected.tsv

# A header row frozen above the data, the cursor on C5 in the lower pane.
cat > "$work/frozen.gnumeric" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">
  <gnm:SheetNameIndex><gnm:SheetName>Frozen</gnm:SheetName></gnm:SheetNameIndex>
  <gnm:Sheets>
    <gnm:Sheet>
      <gnm:Name>Frozen</gnm:Name>
      <gnm:MaxCol>2</gnm:MaxCol>
      <gnm:MaxRow>4</gnm:MaxRow>
      <gnm:Selections CursorCol="2" CursorRow="4">
        <gnm:Selection startCol="2" startRow="4" endCol="2" endRow="4"/>
      </gnm:Selections>
      <gnm:Cells>
        <gnm:Cell Row="0" Col="0" ValueType="60">Name</gnm:Cell>
        <gnm:Cell Row="0" Col="1" ValueType="60">Value</gnm:Cell>
        <gnm:Cell Row="0" Col="2" ValueType="60">Unit</gnm:Cell>
        <gnm:Cell Row="1" Col="0" ValueType="60">R</gnm:Cell>
        <gnm:Cell Row="1" Col="1" ValueType="40">10</gnm:Cell>
        <gnm:Cell Row="1" Col="2" ValueType="60">Ohm</gnm:Cell>
        <gnm:Cell Row="4" Col="0" ValueType="60">C</gnm:Cell>
        <gnm:Cell Row="4" Col="1" ValueType="40">5</gnm:Cell>
        <gnm:Cell Row="4" Col="2" ValueType="60">active</gnm:Cell>
      </gnm:Cells>
      <gnm:SheetLayout TopLeft="A2">
        <gnm:FreezePanes FrozenTopLeft="A1" UnfrozenTopLeft="A2"/>
      </gnm:SheetLayout>
    </gnm:Sheet>
  </gnm:Sheets>
</gnm:Workbook>
XML
ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$work/frozen.gnumeric" gnumeric_frozen.xls 2>/dev/null
ls -l *.xls
