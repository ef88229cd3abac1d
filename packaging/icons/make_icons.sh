#!/usr/bin/env bash
# Renders the two program icons into the hicolor sizes (needs imagemagick
# with SVG support). The PNGs are kept in the repository, so a build does not
# need this script.
set -euo pipefail
cd "$(dirname "$0")"
for name in kestrel lumora; do
  for size in 16 22 24 32 48 64 128 256; do
    mkdir -p "$size"
    convert -background none -density 384 "$name.svg" -resize "${size}x${size}" -strip "PNG32:$size/$name.png"
  done
done
