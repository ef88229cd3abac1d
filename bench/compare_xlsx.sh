#!/usr/bin/env bash
# Reading .xlsx and .ods: whole-process time of `xlstool csv` against
# Gnumeric's ssconvert converting the same file to CSV, in one run, and the
# peak memory of reading each against reading the .xls of the same content.
# The 400,000-cell files (20,000 rows x 20 columns of mixed text and numbers)
# are written by Gnumeric. Needs bench/setup_xlsx.sh (not part of ./test.sh).
# Usage: bench/compare_xlsx.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/support/interleaved.sh
build="${1:-build}"
runs="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target xlstool bench_xls_codec >/dev/null
"$build/bench/bench_xls_codec" --make "$work/ours.xls"
ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$work/ours.xls" "$work/big.xls" >/dev/null 2>&1
ssconvert --export-type=Gnumeric_Excel:xlsx2 "$work/ours.xls" "$work/big.xlsx" >/dev/null 2>&1
ssconvert --export-type=Gnumeric_OpenCalc:odf "$work/ours.xls" "$work/big.ods" >/dev/null 2>&1

peak() { /usr/bin/time -o "$work/peak" -f '%M' "$@" >/dev/null 2>&1; cat "$work/peak"; }

# Same content in all three: the CSV of the active page must agree.
"$build/cli/xlstool" csv "$work/big.xls" > "$work/xls.csv"
for f in xlsx ods; do
  "$build/cli/xlstool" csv "$work/big.$f" > "$work/$f.csv"
  cmp -s "$work/xls.csv" "$work/$f.csv" || { echo "big.$f reads differently from big.xls"; exit 1; }
done
xlsPeak=$(peak "$build/cli/xlstool" csv "$work/big.xls")
echo "cells: $(( $(wc -l < "$work/xls.csv") * 20 ))   .xls read peak RSS: $((xlsPeak / 1024)) MB"
for f in xlsx ods; do
  ls -l "$work/big.$f" | awk -v f="$f" '{printf "%s file: %.1f MB\n", f, $5/1e6}'
  interleaved "$runs" xlstool "$build/cli/xlstool csv $work/big.$f" \
    ssconvert "ssconvert --export-type=Gnumeric_stf:stf_csv $work/big.$f $work/out.csv"
  printf '  best of %s runs each, interleaved: xlstool csv wall %.3f s cpu %.3f s | ssconvert to CSV wall %.3f s cpu %.3f s\n' \
    "$runs" "${wall[xlstool]}" "${cpu[xlstool]}" "${wall[ssconvert]}" "${cpu[ssconvert]}"
  echo "  ssconvert / xlstool: wall $(echo "scale=2; ${wall[ssconvert]} / ${wall[xlstool]}" | bc -l)x   cpu $(echo "scale=2; ${cpu[ssconvert]} / ${cpu[xlstool]}" | bc -l)x"
  echo "  peak RSS $((peak[xlstool] / 1024)) MB, against the .xls: $(echo "scale=2; ${peak[xlstool]} / $xlsPeak" | bc -l)x"
done
