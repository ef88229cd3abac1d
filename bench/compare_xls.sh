#!/usr/bin/env bash
# `xlstool csv` against FreeXL's reader (a C program that only walks the
# values) on a 20,000 x 20 workbook of short texts and numbers as LibreOffice
# and as Gnumeric write it (each re-saves the generated workbook), side by
# side in one run: wall and CPU time as ratios, and peak memory. Also prints
# the memory of a whole 65,536 x 256 page of short texts.
# Needs what bench/setup_freexl.sh installs (not part of ./test.sh).
# Usage: bench/compare_xls.sh [BUILD_DIR] [RUNS]
# With BASE_XLSTOOL=path/to/an/older/xlstool it measures that one as well.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/support/interleaved.sh
. bench/support/peer_files.sh
build="${1:-build}"
runs="${2:-7}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target xlstool bench_xls_codec >/dev/null
"$build/bench/bench_xls_codec" --make "$work/ours.xls"
peer_files "$work/ours.xls" "$work" xls

cat > "$work/freexl_dump.c" <<'C'
#include <freexl.h>
#include <stdio.h>
/* Reads every cell of every sheet and prints it, one line per row. */
int main(int argc, char **argv)
{
    const void *h;
    unsigned int sheets, rows, r;
    unsigned short cols, c, s;
    if (argc < 2 || freexl_open(argv[1], &h) != FREEXL_OK) return 1;
    if (freexl_get_info(h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK) return 1;
    for (s = 0; s < sheets; s++) {
        if (freexl_select_active_worksheet(h, s) != FREEXL_OK) return 1;
        if (freexl_worksheet_dimensions(h, &rows, &cols) != FREEXL_OK) return 1;
        for (r = 0; r < rows; r++) {
            for (c = 0; c < cols; c++) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(h, r, c, &v) != FREEXL_OK) return 1;
                if (c) putchar(',');
                switch (v.type) {
                case FREEXL_CELL_INT: printf("%d", v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: printf("%.15g", v.value.double_value); break;
                case FREEXL_CELL_TEXT: case FREEXL_CELL_SST_TEXT: case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME: case FREEXL_CELL_TIME: fputs(v.value.text_value, stdout); break;
                default: break;
                }
            }
            putchar('\n');
        }
    }
    freexl_close(h);
    return 0;
}
C
cc -O2 -o "$work/freexl_dump" "$work/freexl_dump.c" -lfreexl

ratio() { echo "scale=2; $1 / $2" | bc -l; }
"$build/cli/xlstool" csv "$work/ours.xls" > "$work/ours.csv"
for w in lo gn; do
  f="$work/$w/ours.xls"
  # Both files hold what was generated: a writer that lost cells would make
  # the comparison meaningless.
  "$build/cli/xlstool" csv "$f" | cmp -s - "$work/ours.csv" || { echo "${peer_name[$w]}'s file reads differently"; exit 1; }
  names=(xlstool FreeXL)
  runArgs=(xlstool "$build/cli/xlstool csv $f" FreeXL "$work/freexl_dump $f")
  if [ -n "${BASE_XLSTOOL:-}" ]; then
    names+=("xlstool-base")
    runArgs+=(xlstool-base "$BASE_XLSTOOL csv $f")
  fi
  interleaved "$runs" "${runArgs[@]}"
  ls -l "$f" | awk -v w="${peer_name[$w]}" '{printf "file written by %s: %.1f MB, 400,000 cells\n", w, $5/1e6}'
  echo "  best of $runs runs each, interleaved:"
  for n in "${names[@]}"; do
    printf '    %-14s wall %6.3f s   cpu %6.3f s   peak RSS %6.1f MB\n' "$n" "${wall[$n]}" "${cpu[$n]}" "$(echo "${peak[$n]} / 1024" | bc -l)"
  done
  echo "  xlstool / FreeXL (${peer_name[$w]}): wall $(ratio "${wall[xlstool]}" "${wall[FreeXL]}")x   cpu $(ratio "${cpu[xlstool]}" "${cpu[FreeXL]}")x"
  if [ -n "${BASE_XLSTOOL:-}" ]; then
    echo "  xlstool-base / FreeXL: wall $(ratio "${wall[xlstool-base]}" "${wall[FreeXL]}")x   cpu $(ratio "${cpu[xlstool-base]}" "${cpu[FreeXL]}")x"
    echo "  peak memory xlstool / xlstool-base: $(ratio "${peak[xlstool]}" "${peak[xlstool-base]}")"
  fi
done
"$build/bench/bench_xls_codec" --page-memory
