#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG into the hicolor layout beside this
# script (needs rsvg-convert: apt-get install librsvg2-bin). The PNGs are kept in the tree,
# so building does not need it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg="$here/hicolor/scalable/apps/io.github.tovaline.Tovaline.svg"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "$here/hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$svg" -o "$here/hicolor/${size}x${size}/apps/io.github.tovaline.Tovaline.png"
done
