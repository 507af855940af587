#!/usr/bin/env bash
# The program comes up with its main window centred on a 1024 x 768 screen, its windows carry
# the program's icon, and Escape there ends it with exit code 0.
source "$(dirname "$0")/lib.bash"

start_xvfb
mkdir -p "$E2E_TMP/music/Artist/Album"
make_song "$E2E_TMP/music/Artist/Album/Song.mp3" 1
write_settings "$E2E_TMP/music"
start_program

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
Main=$(window_of frmTunlaMainForm)
Geometry=$(xwininfo -id "$Main")
grep -Eq "Absolute upper-left X: +112$" <<<"$Geometry" || fail "not at left 112: $Geometry"
grep -Eq "Absolute upper-left Y: +84$" <<<"$Geometry" || fail "not at top 84: $Geometry"
grep -Eq "Width: +800$" <<<"$Geometry" || fail "not 800 wide: $Geometry"
grep -Eq "Height: +600$" <<<"$Geometry" || fail "not 600 high: $Geometry"
# The screens below the menu exist hidden, and none is on view.
for Screen in frmArtistList frmAlbumList frmPlayAlbum; do
    ! is_viewable "$Screen" || fail "$Screen is on view at start-up"
done

# The icon is given once the first screen is out; a screen shown later has it from the start.
has_icon() {
    local Id
    Id=$(window_of "$1")
    [[ -n $Id ]] && xprop -id "$Id" _NET_WM_ICON | grep -q "Icon (64 x 64)"
}
wait_until 5 has_icon frmTunlaMainForm || fail "the main window has no icon"
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC did not open the artist list"
has_icon frmArtistList || fail "the artist list has no icon"
press Escape frmArtistList

press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
echo "startup: ok"
