#!/usr/bin/env bash
# Remakes the .xlsx and .ods fixtures. Needs LibreOffice (soffice), Gnumeric
# (ssconvert) and XLSTOOL=path/to/xlstool; the tests need none of them.
#
# Two sources (a file of mixed types written by xlwt, and ours.json written
# by our .xls writer) are saved by each program as .xlsx, .ods and .xls, the
# twin: the test reads all three and expects the same texts. ours.xlsx is our own writer's file;
# Gnumeric and LibreOffice re-save it as .xls to show that they read it.
set -euo pipefail
: "${XLSTOOL:?set XLSTOOL to the xlstool program}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$here"

soffice_to() { # soffice_to FILTER SRC DEST
  local out="$work/lo-out"
  rm -rf "$out"; mkdir -p "$out"
  soffice --headless -env:UserInstallation=file://"$work/lo-profile" \
    --convert-to "$1" --outdir "$out" "$2" >/dev/null 2>&1
  mv "$out"/* "$3"
}
gnumeric_to() { # gnumeric_to EXPORTER SRC DEST
  ssconvert --export-type="$1" "$2" "$3" >/dev/null 2>&1
}

"$XLSTOOL" build ../xls/ours.json "$work/ours.xls"
cp ../xls/xlwt_types.xls "$work/types.xls"

for name in types ours; do
  src="$work/$name.xls"
  soffice_to 'xlsx:Calc MS Excel 2007 XML' "$src" "lo_$name.xlsx"
  soffice_to 'ods:calc8' "$src" "lo_$name.ods"
  soffice_to 'xls:MS Excel 97' "$src" "lo_$name.xls"
  gnumeric_to Gnumeric_Excel:xlsx2 "$src" "gnumeric_$name.xlsx"
  gnumeric_to Gnumeric_OpenCalc:odf "$src" "gnumeric_$name.ods"
  gnumeric_to Gnumeric_Excel:excel_biff8 "$src" "gnumeric_$name.xls"
done

# Our writer's .xlsx, read back by the other two programs.
"$XLSTOOL" build ../xls/ours.json ours.xlsx
gnumeric_to Gnumeric_Excel:excel_biff8 ours.xlsx ours_xlsx_gnumeric.xls
soffice_to 'xls:MS Excel 97' ours.xlsx ours_xlsx_lo.xls
ls -l ./*.xlsx ./*.ods ./*.xls

# A sheet past IV65536 (columns to XFD, rows to 1,048,576), as the other two
# programs write it.
"$XLSTOOL" build wide.json "$work/wide.xlsx"
soffice_to 'xlsx:Calc MS Excel 2007 XML' "$work/wide.xlsx" lo_wide.xlsx
soffice_to 'ods:calc8' "$work/wide.xlsx" lo_wide.ods
gnumeric_to Gnumeric_Excel:xlsx2 "$work/wide.xlsx" gnumeric_wide.xlsx
gnumeric_to Gnumeric_OpenCalc:odf "$work/wide.xlsx" gnumeric_wide.ods
ls -l ./*wide*
