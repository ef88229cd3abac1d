#!/usr/bin/env bash
# Writes the manual pages of the three command-line tools from their --help
# (help2man) into packaging/man/, or into the folder given. Run it after
# changing a tool's options; ./test.sh checks that the pages are current.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-packaging/man}"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The date of the pages is that of the packaging changelog, so a page changes
# only when its text does.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
export SOURCE_DATE_EPOCH
# The same pages whatever the locale of the one who runs it.
export LC_ALL=C
declare -A what=(
  [kestrel-import]="run Kestrel's imports without the window"
  [kestrel-catalogue]="make and check Kestrel catalogue files"
  [xlstool]="read, write and transform workbooks with Kestrel's codecs"
)
for tool in kestrel-import kestrel-catalogue xlstool; do
  # help2man takes the synopsis from a "Usage:" line and "  or:" lines, one
  # line per form: a form wrapped onto an indented "[..." line is joined.
  cat >"$tmp/$tool" <<WRAP
#!/bin/sh
"$PWD/build/cli/$tool" "\$@" | sed -E -e ':a;N;\$!ba;s/\n {12,}\[/ [/g' |
  sed -E -e 's/^usage:/Usage:/' -e '2,/^\$/s/^       ([a-z])/  or: \1/'
WRAP
  chmod +x "$tmp/$tool"
  help2man --no-info --section=1 --name="${what[$tool]}" --source="Kestrel" \
    --include=packaging/man/see-also.h2m --output="$out/$tool.1" "$tmp/$tool"
done
