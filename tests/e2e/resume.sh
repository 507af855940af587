#!/usr/bin/env bash
# Back where it was after a power cut: an album plays its second song, 12 s in, with shuffle on;
# the program is killed outright and started again. The main menu shows, nothing is heard, and
# the desktop sees that song paused at its position; Play/Pause opens the album screen over the
# main menu and plays the song on from there, with shuffle still on; Back returns to the menu.
source "$(dirname "$0")/lib.bash"

player() {
    playerctl -p tunla "$@" 2>/dev/null || true
}

status_is() {
    [[ $(player status) == "$1" ]]
}

title_is() {
    [[ $(player metadata title) == "$1" ]]
}

# position_beyond SECONDS: what the desktop reads as the position.
position_beyond() {
    local Now
    Now=$(player position)
    [[ -n $Now ]] && awk -v N="$Now" -v S="$1" 'BEGIN { exit !(N >= S) }'
}

state_names() {
    grep -q "02 Second" "$E2E_TMP/state/tunla/state" 2>/dev/null &&
        grep -Eq "^position: (1[1-9]|[2-9][0-9])" "$E2E_TMP/state/tunla/state"
}

start_xvfb
Album="$E2E_TMP/music/Artist/Album"
make_song "$Album/01 First.mp3" 30
make_song "$Album/02 Second.mp3" 30
make_song "$Album/03 Third.mp3" 30
make_cover "$Album/Folder.jpg" blue
write_settings "$E2E_TMP/music"
start_bus
start_program

open_first_album
wait_until 10 status_is Playing || fail "the album did not play: $(player status)"
player next
wait_until 10 title_is "02 Second" || fail "next did not play the second song"
player shuffle On
wait_until 10 eval '[[ $(player shuffle) == On ]]' || fail "shuffle did not turn on"
player position 12
wait_until 15 state_names || fail "the state file does not name the song at 12 s: $(cat "$E2E_TMP/state/tunla/state" 2>&1)"

kill -KILL "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PID=""

start_program
wait_until 20 is_viewable frmTunlaMainForm || fail "the main menu did not show after the restart: $(tail -n 20 "$E2E_TMP/program.log")"
wait_until 10 status_is Paused || fail "the desktop sees '$(player status)', not the song paused"
title_is "02 Second" || fail "the desktop sees '$(player metadata title)' waiting"
position_beyond 10.5 || fail "the waiting song's position is $(player position)"
[[ $(player shuffle) == On ]] || fail "shuffle is $(player shuffle) after the restart"
is_viewable frmPlayAlbum && fail "the album screen opened by itself"
import -window root "$E2E_TMP/waiting.png" 2>/dev/null || true

press XF86AudioPlay frmTunlaMainForm
wait_until 10 is_viewable frmPlayAlbum || fail "Play/Pause did not open the album screen"
wait_until 10 status_is Playing || fail "the resumed song is '$(player status)'"
title_is "02 Second" || fail "'$(player metadata title)' plays, not the saved song"
position_beyond 10.5 || fail "the song resumed at $(player position), not 12 s"
import -window root "$E2E_TMP/resumed.png" 2>/dev/null || true

press Escape frmPlayAlbum
wait_until 10 has_focus frmTunlaMainForm || fail "Back did not return to the main menu"
status_is Playing || fail "Back stopped the song"
[[ -n ${E2E_SHOTS:-} ]] && cp "$E2E_TMP"/waiting.png "$E2E_TMP"/resumed.png "$E2E_SHOTS"/
check_log
echo "resume: ok"
