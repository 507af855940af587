#!/usr/bin/env bash
# The whole road with keys, as a person goes it: MUSIC, an artist, a cover, the album's songs
# one after another, then Escape back down to the main menu and out.
source "$(dirname "$0")/lib.bash"

start_xvfb
Music="$E2E_TMP/music"
Album="$Music/Artist/Album"
# Long enough to be looked at while it plays.
make_song "$Album/01 First.mp3" 5
make_song "$Album/02 Second.wma" 2
make_song "$Album/03 Third.mp3" 1
make_cover "$Album/Folder.jpg" red
make_song "$Music/Artist/Other album/Song.mp3" 1
write_settings "$Music"
start_program

open_first_album

# The player opens each song file as it begins, never ahead of it.
wait_until 10 is_open "$Album/01 First.mp3" || fail "the first song never played: $(open_files)"
! is_open "$Album/02 Second.wma" || fail "the second song opened while the first plays"
wait_until 10 is_open "$Album/02 Second.wma" || fail "the second song never followed"

# Each Escape takes the top screen away and uncovers the one beneath, which takes the keys.
press Escape frmPlayAlbum
wait_until 5 is_unmapped frmPlayAlbum || fail "Escape left the album screen on view"
press Escape frmAlbumList
wait_until 5 is_unmapped frmAlbumList || fail "Escape left the album grid on view"
press Escape frmArtistList
wait_until 5 is_unmapped frmArtistList || fail "Escape left the artist list on view"
Visible=$(xdotool search --onlyvisible --name '^frm' 2>/dev/null || true)
[[ $Visible == "$(window_of frmTunlaMainForm)" ]] || fail "windows on view: $Visible"

press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
echo "road: ok"
