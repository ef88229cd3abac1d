#!/usr/bin/env bash
# Installs the peer bench/compare_xlsx.sh measures against (Gnumeric's
# ssconvert, which also writes its test files) and GNU time for peak memory.
# Benchmark-only: ./test.sh and scripts/setup.sh never need them.
set -euo pipefail
need=()
command -v ssconvert >/dev/null 2>&1 || need+=(gnumeric)
[ -x /usr/bin/time ] || need+=(time)
command -v bc >/dev/null 2>&1 || need+=(bc)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"
fi
