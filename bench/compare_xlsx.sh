#!/usr/bin/env bash
# Reading .xlsx and .ods: whole-process time of `xlstool csv` against
# Gnumeric's ssconvert converting the same file to CSV, in one run, and the
# peak memory of reading each against reading the .xls of the same content.
# The 400,000-cell files (20,000 rows x 20 columns of mixed text and numbers)
# are written by LibreOffice and by Gnumeric. Needs bench/setup_xlsx.sh (not
# part of ./test.sh).
# Usage: bench/compare_xlsx.sh [BUILD_DIR] [RUNS]
# With BASE_XLSTOOL=path/to/an/older/xlstool it measures that one as well.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/support/interleaved.sh
. bench/support/peer_files.sh
build="${1:-build}"
runs="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target xlstool bench_xls_codec >/dev/null
"$build/bench/bench_xls_codec" --make "$work/ours.xls"
peer_files "$work/ours.xls" "$work" xls xlsx ods

peakOf() { /usr/bin/time -o "$work/peak" -f '%M' "$@" >/dev/null 2>&1; cat "$work/peak"; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# Same content in every file: the CSV of the active page must agree.
"$build/cli/xlstool" csv "$work/ours.xls" > "$work/ours.csv"
for w in lo gn; do
  for f in xls xlsx ods; do
    "$build/cli/xlstool" csv "$work/$w/ours.$f" | cmp -s - "$work/ours.csv" \
      || { echo "${peer_name[$w]}'s ours.$f reads differently from ours.xls"; exit 1; }
  done
done
echo "cells: $(( $(wc -l < "$work/ours.csv") * 20 ))"
for w in lo gn; do
  xlsPeak=$(peakOf "$build/cli/xlstool" csv "$work/$w/ours.xls")
  for f in xlsx ods; do
    file="$work/$w/ours.$f"
    ls -l "$file" | awk -v w="${peer_name[$w]}" -v f="$f" '{printf ".%s written by %s: %.1f MB\n", f, w, $5/1e6}'
    runArgs=(xlstool "$build/cli/xlstool csv $file" ssconvert "ssconvert --export-type=Gnumeric_stf:stf_csv $file $work/out.csv")
    [ -n "${BASE_XLSTOOL:-}" ] && runArgs+=(xlstool-base "$BASE_XLSTOOL csv $file")
    interleaved "$runs" "${runArgs[@]}"
    printf '  best of %s runs each, interleaved: xlstool csv wall %.3f s cpu %.3f s | ssconvert to CSV wall %.3f s cpu %.3f s\n' \
      "$runs" "${wall[xlstool]}" "${cpu[xlstool]}" "${wall[ssconvert]}" "${cpu[ssconvert]}"
    echo "  ssconvert / xlstool (${peer_name[$w]} .$f): wall $(ratio "${wall[ssconvert]}" "${wall[xlstool]}")x   cpu $(ratio "${cpu[ssconvert]}" "${cpu[xlstool]}")x"
    if [ -n "${BASE_XLSTOOL:-}" ]; then
      echo "  ssconvert / xlstool-base: wall $(ratio "${wall[ssconvert]}" "${wall[xlstool-base]}")x   cpu $(ratio "${cpu[ssconvert]}" "${cpu[xlstool-base]}")x"
    fi
    echo "  peak RSS $((peak[xlstool] / 1024)) MB, against the same writer's .xls: $(ratio "${peak[xlstool]}" "$xlsPeak")x"
  done
done
