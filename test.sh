#!/usr/bin/env bash
# ./test.sh — set up what is missing, build, run every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# The tests that need a Firebird server find this one through FBSERVER_*;
# it is stopped however the tests end.
eval "$(scripts/fbserver.sh start)"
trap 'scripts/fbserver.sh stop "$FBSERVER_DIR"' EXIT
ctest --test-dir build --output-on-failure -j"$(nproc)"
scripts/fbserver.sh stop "$FBSERVER_DIR"
scripts/check-packages.sh
scripts/fuzz.sh
