#!/usr/bin/env bash
# Builds the Debian packages kestrel, kestrel-tools and lumora from the build
# in build/ (set up and built first when needed) into build/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
rm -rf build/packages build/cpack
cpack --config build/CPackConfig.cmake -B "$PWD/build/cpack" >build/cpack.log 2>&1 || {
  cat build/cpack.log >&2
  exit 1
}
mkdir -p build/packages
mv build/cpack/*.deb build/packages/
rm -rf build/cpack
ls -1 build/packages/*.deb
