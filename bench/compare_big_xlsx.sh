#!/usr/bin/env bash
# A sheet of 1,000,000 rows x 10 columns of numbers and short texts as .xlsx
# (written by our writer): `xlstool csv` beside Gnumeric's ssconvert to CSV
# in one run, the peak memory the read adds to the program's idle size (the
# same run on a one-row file) per stored cell, and the window's times
# (bench_big_sheet --window: open into the grid, to the last row, a
# fill-down). Needs bench/setup_xlsx.sh (not part of ./test.sh).
# Usage: bench/compare_big_xlsx.sh [BUILD_DIR] [ROWS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/support/interleaved.sh
build="${1:-build}"
rows="${2:-1000000}"
runs="${3:-1}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target xlstool bench_big_sheet >/dev/null
"$build/bench/bench_big_sheet" --make "$work/big.xlsx" "$rows"
"$build/bench/bench_big_sheet" --make "$work/one.xlsx" 1
ls -l "$work/big.xlsx" | awk -v r="$rows" '{printf "file: %.1f MB, %d rows x 10 columns\n", $5/1e6, r}'

# The read must be whole before its figures count.
"$build/cli/xlstool" csv "$work/big.xlsx" > "$work/big.csv"
lines=$(wc -l < "$work/big.csv")
[ "$lines" -eq "$rows" ] || { echo "xlstool read $lines rows, not $rows"; exit 1; }
# Every column full but the last, which holds a text every 10th row.
cells=$(( rows * 9 + (rows + 9) / 10 ))
rm -f "$work/big.csv"

interleaved "$runs" idle "$build/cli/xlstool csv $work/one.xlsx"
idle=${peak[idle]}
interleaved "$runs" xlstool "$build/cli/xlstool csv $work/big.xlsx" \
  ssconvert "ssconvert --export-type=Gnumeric_stf:stf_csv $work/big.xlsx $work/out.csv"
ratio() { echo "scale=2; $1 / $2" | bc -l; }
printf 'best of %s runs each, interleaved: xlstool csv wall %.2f s cpu %.2f s peak %d MB | ssconvert to CSV wall %.2f s cpu %.2f s peak %d MB\n' \
  "$runs" "${wall[xlstool]}" "${cpu[xlstool]}" "$((peak[xlstool] / 1024))" \
  "${wall[ssconvert]}" "${cpu[ssconvert]}" "$((peak[ssconvert] / 1024))"
echo "xlstool / ssconvert: wall $(ratio "${wall[xlstool]}" "${wall[ssconvert]}")x   cpu $(ratio "${cpu[xlstool]}" "${cpu[ssconvert]}")x"
echo "xlstool peak memory above its idle size ($((idle / 1024)) MB): $(( (peak[xlstool] - idle) / 1024 )) MB for $cells cells," \
  "$(echo "scale=1; (${peak[xlstool]} - $idle) * 1024 / $cells" | bc -l) bytes a cell"
"$build/bench/bench_big_sheet" --window "$work/big.xlsx" 2>/dev/null
