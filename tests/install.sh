#!/usr/bin/env bash
# Installs into a temporary prefix and checks that everything lands where Linux expects it.
set -euo pipefail
build=${1:?usage: install.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
expect=(bin/tunla share/applications/tunla.desktop share/icons/hicolor/scalable/apps/tunla.svg
        share/doc/tunla/examples/tunla.reg share/doc/tunla/examples/mpv.conf
        share/doc/tunla/examples/tunla.service share/tunla/tunla-remote.qmap)
for size in 16 32 48 64 128 256; do expect+=("share/icons/hicolor/${size}x${size}/apps/tunla.png"); done
status=0
for f in "${expect[@]}"; do
    [ -s "$prefix/$f" ] || { echo "missing: $f"; status=1; }
done
[ -x "$prefix/bin/tunla" ] || { echo "bin/tunla is not executable"; status=1; }
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/tunla.desktop" || status=1
fi
# On the framebuffer the installed program hands Qt's evdev keyboard reader its key map, found
# from bin/. With no framebuffer here it stops once the keyboard (/dev/null) is open; far enough.
map=$(realpath "$prefix")/share/tunla/tunla-remote.qmap
log=$( (ulimit -c 0; QT_QPA_PLATFORM=linuxfb:fb=/nonexistent QT_QPA_FB_NO_LIBINPUT=1 \
        QT_QPA_EVDEV_KEYBOARD_PARAMETERS=/dev/null QT_LOGGING_RULES=qt.qpa.input=true \
        timeout 20 "$prefix/bin/tunla") 2>&1 || true)
grep -qF "Loading keymap $map" <<<"$log" || { echo "the program does not hand Qt $map"; status=1; }
if grep -E "not a valid .qmap|can not be loaded|Could not open keymap" <<<"$log"; then status=1; fi
grep -q '^Exec=tunla$' "$prefix/share/applications/tunla.desktop" || { echo "bad Exec line"; status=1; }
[ $status -eq 0 ] && echo "install tree complete"
exit $status
