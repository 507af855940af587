#!/usr/bin/env bash
# Back held down, as a remote's key held a moment too long: the X server repeats it, each repeat
# closes the screen on top, and the repeats stop at the main menu; a fresh press then ends the
# program.
source "$(dirname "$0")/lib.bash"

start_xvfb
Music="$E2E_TMP/music"
make_song "$Music/Artist/Album/01 Song.mp3" 5
write_settings "$Music"
start_program

open_first_album
wait_until 10 has_focus frmPlayAlbum || fail "the album screen never got the input focus"
# The server repeats a held key after its delay (660 ms by default), some 25 times a second.
xdotool keydown Escape
sleep 2
xdotool keyup Escape
for Screen in frmPlayAlbum frmAlbumList frmArtistList; do
    wait_until 5 is_unmapped "$Screen" ||
        fail "the held Escape left $Screen on view (does the X server repeat held keys?)"
done
sleep 0.5
! has_ended || fail "the held Escape ended the program: $(cat "$E2E_TMP/program.log")"
is_viewable frmTunlaMainForm || fail "the main menu is not on view"

press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
echo "held: ok"
