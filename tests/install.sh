#!/usr/bin/env bash
# Installs into a temporary prefix and checks that everything lands where Linux expects it.
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
expect=(bin/tunla share/applications/tunla.desktop share/icons/hicolor/scalable/apps/tunla.svg
        share/doc/tunla/examples/tunla.reg share/doc/tunla/examples/mpv.conf
        share/doc/tunla/examples/tunla.service)
for size in 16 32 48 64 128 256; do expect+=("share/icons/hicolor/${size}x${size}/apps/tunla.png"); done
status=0
for f in "${expect[@]}"; do
    [ -s "$prefix/$f" ] || { echo "missing: $f"; status=1; }
done
[ -x "$prefix/bin/tunla" ] || { echo "bin/tunla is not executable"; status=1; }
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/tunla.desktop" || status=1
fi
grep -q '^Exec=tunla$' "$prefix/share/applications/tunla.desktop" || { echo "bad Exec line"; status=1; }
[ $status -eq 0 ] && echo "install tree complete"
exit $status
