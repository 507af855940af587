#!/usr/bin/env bash
# After the settings' seconds without a key the screen saver covers the whole display while the
# song plays on; the X server's own saver is off while the program runs and comes back after it;
# the first Escape only wakes the screen.
source "$(dirname "$0")/lib.bash"

start_xvfb
xset s 600 || fail "xset cannot set the X server's saver"
make_song "$E2E_TMP/music/Artist/Album/01 Long.mp3" 30
make_cover "$E2E_TMP/music/Artist/Album/Folder.jpg" white
write_settings "$E2E_TMP/music"
echo '"ScreenSaverSeconds"=dword:00000002' >>"$E2E_TMP/xdg/tunla/tunla.reg"

x_saver_timeout() {
    xset q | awk '/timeout:/ {print $2}'
}
x_saver_is() {
    [[ $(x_saver_timeout) == "$1" ]]
}

start_program
open_first_album
press Return frmPlayAlbum
wait_until 10 x_saver_is 0 || fail "the X server's saver stays on: timeout $(x_saver_timeout)"

wait_until 20 is_viewable ScreenSaver || fail "the saver never came"
Id=$(window_of ScreenSaver)
Geometry=$(xwininfo -id "$Id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[[ $Geometry == 1024x768 ]] || fail "the saver covers $Geometry, not the whole display"
[[ -n ${E2E_SHOT:-} ]] && import -window root "$E2E_SHOT"

xdotool key Escape
wait_until 5 is_unmapped ScreenSaver || fail "Escape did not wake the screen"
is_viewable frmPlayAlbum || fail "the Escape that woke the screen also closed the album screen"
is_open "$E2E_TMP/music/Artist/Album/01 Long.mp3" || fail "the song stopped"

kill -TERM "$E2E_PID"
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
x_saver_is 600 || fail "the X server's saver did not come back: timeout $(x_saver_timeout)"
check_log
echo "saver: ok"
