#!/usr/bin/env bash
# Installs the peers bench/compare_xls.sh measures against: FreeXL's reader
# (libfreexl-dev) and, for the third-party test file, LibreOffice and
# Gnumeric. Benchmark-only: ./test.sh and scripts/setup.sh never need them.
set -euo pipefail
need=()
dpkg -s libfreexl-dev >/dev/null 2>&1 || need+=(libfreexl-dev)
command -v soffice >/dev/null 2>&1 || need+=(libreoffice-calc-nogui)
command -v ssconvert >/dev/null 2>&1 || need+=(gnumeric)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
