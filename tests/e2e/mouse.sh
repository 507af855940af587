#!/usr/bin/env bash
# A mouse on a TV box: a click never takes the keys from what is highlighted. A click on VIDEOS
# leaves Enter on MUSIC, a click below the artists leaves one highlighted, a click on another
# cover leaves Enter on the selected one.
source "$(dirname "$0")/lib.bash"

start_xvfb
Music="$E2E_TMP/music"
make_song "$Music/Alpha/First/A.mp3" 5
make_song "$Music/Alpha/Second/B.mp3" 5
mkdir -p "$Music/Bravo/Album"
write_settings "$Music"
start_program

# click X Y: a left click at a point of the screens, which lie at 112, 84 on this display.
click() {
    xdotool mousemove $((112 + $1)) $((84 + $2)) click 1
    sleep 0.3
}

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
click 380 212 # VIDEOS
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "Enter after a click on VIDEOS did not press MUSIC"

click 300 400 # below the last artist
press Return frmArtistList
wait_until 10 is_viewable frmAlbumList || fail "a click below the artists took the highlight away"

click 515 195 # the second cover
press Return frmAlbumList
wait_until 10 is_viewable frmPlayAlbum || fail "Enter on the grid opened nothing"
wait_until 10 is_open "$Music/Alpha/First/A.mp3" || fail "the selected album did not play: $(open_files)"
! is_open "$Music/Alpha/Second/B.mp3" || fail "the clicked album played"

for Screen in frmPlayAlbum frmAlbumList frmArtistList; do
    press Escape "$Screen"
    wait_until 5 is_unmapped "$Screen" || fail "Escape left $Screen on view"
done
press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
echo "mouse: ok"
