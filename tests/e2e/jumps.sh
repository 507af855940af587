#!/usr/bin/env bash
# The number keys typed as a keyboard (or a remote's map) sends them: on the artist list and the
# cover grid they go to the first name under a letter, with "The" filed under the word after
# it; Right goes to the next initial. Each jump only moves the highlight: Enter then opens and
# plays what it landed on.
source "$(dirname "$0")/lib.bash"

start_xvfb
Music="$E2E_TMP/music"
make_song "$E2E_TMP/song.mp3" 30
# album ARTIST ALBUM: one song, named after the album.
album() {
    mkdir -p "$Music/$1/$2"
    cp "$E2E_TMP/song.mp3" "$Music/$1/$2/$2.mp3"
}
album Abba Gold
album "The Beatles" "Abbey Road"
album Cure Disintegration
album Queen Innuendo
# Two pages of albums, "The Wall" filed last.
for Name in Animals "Atom Heart Mother" "Division Bell" "Final Cut" Meddle "Obscured by Clouds" \
    Relics "The Wall"; do
    album "Pink Floyd" "$Name"
done
write_settings "$Music"
printf '"IgnoreArticles"="The ;A "\n"LetterJump"=dword:00000001\n' >>"$E2E_TMP/xdg/tunla/tunla.reg"
start_program

# open_and_hear SCREEN FILE: Enter on SCREEN's highlight opens the grid, Enter there the album,
# whose first song must be FILE; then back to the artist list.
open_and_hear() {
    press Return frmArtistList
    wait_until 10 is_viewable frmAlbumList || fail "Enter on the artist did not open the grid"
    press Return frmAlbumList
    wait_until 10 is_viewable frmPlayAlbum || fail "Enter on the cover did not open the album"
    wait_until 10 is_open "$1" || fail "not $1 but: $(open_files | grep mp3 || true)"
    press Escape frmPlayAlbum
    press Escape frmAlbumList
    wait_until 5 is_unmapped frmAlbumList || fail "Escape left the grid on view"
}

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC did not open the artist list"

# 2 twice within a second: B, The Beatles.
press 2 frmArtistList
xdotool key 2
sleep 0.3
! is_viewable frmAlbumList || fail "a number key opened an artist"
open_and_hear "$Music/The Beatles/Abbey Road/Abbey Road.mp3"

# Right: the next initial, Cure.
press Right frmArtistList
open_and_hear "$Music/Cure/Disintegration/Disintegration.mp3"

# 7 on the artists (P), 9 on the grid (W): "The Wall" on the second page.
press 7 frmArtistList
press Return frmArtistList
wait_until 10 is_viewable frmAlbumList || fail "Enter on Pink Floyd did not open the grid"
press 9 frmAlbumList
press Return frmAlbumList
wait_until 10 is_viewable frmPlayAlbum || fail "Enter on The Wall did not open the album"
wait_until 10 is_open "$Music/Pink Floyd/The Wall/The Wall.mp3" ||
    fail "not The Wall but: $(open_files | grep mp3 || true)"

press Escape frmPlayAlbum
press Escape frmAlbumList
press Escape frmArtistList
press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
check_log
echo "jumps: ok"
