#!/bin/sh
# Regenerates Tunla's pictures: the screen backgrounds (drawn by tunla-artgen, built here in a
# temporary folder) and the icon PNGs (rendered from icons/tunla.svg).
# Needs qt6-base-dev, cmake and rsvg-convert (Debian: librsvg2-bin). Output is deterministic.
set -eu

Assets=$(cd "$(dirname "$0")" && pwd)
Build=$(mktemp -d "${TMPDIR:-/tmp}/tunla-artgen.XXXXXX")
trap 'rm -rf "$Build"' EXIT

cmake -S "$Assets" -B "$Build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$Build" >/dev/null
QT_QPA_PLATFORM=offscreen "$Build/tunla-artgen" "$Assets"

if ! command -v rsvg-convert >/dev/null; then
    echo "generate.sh: rsvg-convert not found (apt install librsvg2-bin)" >&2
    exit 1
fi
for Size in 16 32 48 64 128 256; do
    Dir="$Assets/icons/hicolor/${Size}x${Size}/apps"
    mkdir -p "$Dir"
    rsvg-convert -w "$Size" -h "$Size" "$Assets/icons/tunla.svg" -o "$Dir/tunla.png"
    echo "$Dir/tunla.png"
done
