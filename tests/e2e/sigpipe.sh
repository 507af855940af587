#!/usr/bin/env bash
# Standard error is a pipe whose reader has gone: what the program writes there afterwards (Qt's
# log while an album opens and a song plays, here) must not kill it. Escape then ends it with 0.
source "$(dirname "$0")/lib.bash"

start_xvfb
make_song "$E2E_TMP/music/Artist/Album/01 Long.mp3" 20
write_settings "$E2E_TMP/music"

# The reader drains the pipe through start-up, however much is logged before the window, and is
# ended once the main window shows.
mkfifo "$E2E_TMP/stderr"
cat "$E2E_TMP/stderr" >/dev/null &
Reader=$!
XDG_CONFIG_DIRS="$E2E_TMP/xdg" XDG_CONFIG_HOME="$E2E_TMP/home" XDG_STATE_HOME="$E2E_TMP/state" XDG_RUNTIME_DIR="$E2E_TMP" \
    QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='*.debug=true' \
    "$E2E_PROGRAM" >"$E2E_TMP/program.log" 2>"$E2E_TMP/stderr" &
E2E_PID=$!
wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
stop_process "$Reader"

open_first_album
sleep 1 # the song plays on, and Qt goes on writing
has_ended && fail "the program died once its standard error had no reader"
for Screen in frmPlayAlbum frmAlbumList frmArtistList frmTunlaMainForm; do
    press Escape "$Screen"
done
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS with no reader on standard error"
echo "sigpipe: ok"
