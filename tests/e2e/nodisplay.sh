#!/usr/bin/env bash
# Started where Qt would need an X or Wayland display and none is named, the program says so in
# the README's words and exits with status 1 instead of Qt's abort; a platform that needs no
# display server still starts there.
source "$(dirname "$0")/lib.bash"

write_settings "$E2E_TMP/music"
mkdir -p "$E2E_TMP/music"
expected="tunla: no display (DISPLAY or WAYLAND_DISPLAY is unset). Run this from a desktop, under
X (startx), or set QT_QPA_PLATFORM=linuxfb (or eglfs) on a bare console."

# No display, no session type, no platform: what follows on the command line is all there is.
without_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE
    XDG_CONFIG_DIRS="$E2E_TMP/xdg" XDG_CONFIG_HOME="$E2E_TMP/home" XDG_STATE_HOME="$E2E_TMP/state" XDG_RUNTIME_DIR="$E2E_TMP")

for platform in "" xcb "wayland;xcb" "wayland-egl"; do
    status=0
    "${without_display[@]}" ${platform:+QT_QPA_PLATFORM=$platform} timeout 30 "$E2E_PROGRAM" \
        >"$E2E_TMP/out" 2>"$E2E_TMP/err" || status=$?
    ((status == 1)) || fail "QT_QPA_PLATFORM='$platform': status $status: $(cat "$E2E_TMP/err")"
    [[ $(cat "$E2E_TMP/err") == "$expected" ]] ||
        fail "QT_QPA_PLATFORM='$platform': standard error was: $(cat "$E2E_TMP/err")"
    [[ ! -s $E2E_TMP/out ]] || fail "QT_QPA_PLATFORM='$platform': printed $(cat "$E2E_TMP/out")"
done

# -platform on the command line wins, as in Qt: the offscreen platform loads and runs.
"${without_display[@]}" "$E2E_PROGRAM" -platform offscreen >"$E2E_TMP/program.log" 2>&1 &
E2E_PID=$!
# Up once the main menu is drawn: the player loads libmpv then.
wait_until 30 grep -q libmpv "/proc/$E2E_PID/maps" ||
    fail "-platform offscreen did not start: $(cat "$E2E_TMP/program.log")"
kill -TERM "$E2E_PID"
wait_exit 10
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS with -platform offscreen: $(cat "$E2E_TMP/program.log")"
echo "nodisplay: ok"
