#!/usr/bin/env bash
# A client on the session bus that floods the player with calls and never waits for an answer:
# the program answers or refuses each, shows no error box, keeps its memory, and still answers
# the next client and the keys. Before that, an album plays through its song changes without
# the desktop ever seeing "Stopped" between two songs.
source "$(dirname "$0")/lib.bash"

player() {
    playerctl -p tunla "$@" 2>/dev/null || true
}

title_is() {
    [[ $(player metadata title) == "$1" ]]
}

resident_kib() {
    awk '/^VmRSS:/ {print $2}' "/proc/$E2E_PID/status"
}

start_xvfb
Album="$E2E_TMP/music/Artist/Album"
make_song "$Album/01 First.mp3" 2
make_song "$Album/02 Second.mp3" 2
make_song "$Album/03 Third.mp3" 60
write_settings "$E2E_TMP/music"
start_bus
start_program

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
# What the desktop hears from the player, from before the first song.
dbus-monitor "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
    >"$E2E_TMP/monitor" 2>/dev/null &
E2E_HELPERS+=($!)
open_first_album
wait_until 20 title_is "03 Third" || fail "the album never reached its third song: $(player metadata)"
sleep 0.5 # the signals of the change reach the monitor
grep -q '"03 Third"' "$E2E_TMP/monitor" || fail "the monitor heard no song change: $(cat "$E2E_TMP/monitor")"
! grep -q '"Stopped"' "$E2E_TMP/monitor" ||
    fail "the desktop saw Stopped between two songs: $(grep -c '"Stopped"' "$E2E_TMP/monitor")"

Before=$(resident_kib)
"$(dirname "$E2E_PROGRAM")/tunla-bus-flood" 10000 >"$E2E_TMP/flood" 2>"$E2E_TMP/flood.log" ||
    fail "flood: $(cat "$E2E_TMP/flood.log")"
Answers=0 Errors=0
read -r _ Answers _ Errors <"$E2E_TMP/flood" || true
((Answers == 10000)) || fail "answered $Answers of 10000 calls ($Errors errors)"
! has_ended || fail "the program ended in the flood: $(tail -n 20 "$E2E_TMP/program.log")"
After=$(resident_kib)
# AddressSanitizer holds freed memory back (up to 256 MiB) before it reuses it.
Bound=$((100 * 1024))
[[ -z ${ASAN_OPTIONS:-} ]] || Bound=$((400 * 1024))
((After - Before < Bound)) || fail "resident memory grew from $Before KiB to $After KiB"
! is_viewable tunla || fail "an error box is up after the flood"
[[ $(player status) == Playing ]] || fail "status after the flood: '$(player status)'"
title_is "03 Third" || fail "the song changed in the flood: $(player metadata title)"

for Screen in frmPlayAlbum frmAlbumList frmArtistList frmTunlaMainForm; do
    press Escape "$Screen"
done
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS after the flood"
check_log
echo "mprisflood: ok ($Answers answers, $Errors errors, resident $Before -> $After KiB)"
