#!/usr/bin/env bash
# The music folder on a file server that sleeps (the test file system, tunla-slowfs): a screen
# whose listing does not come shows at once, keeps the keys typed meanwhile for its list and
# hands them over in order once the listing comes, lets Back leave at once and drops the
# listing's late answer; Escape on the main menu ends the program while a listing and the
# player are still held in the kernel; a share that has gone lists nothing, and nothing waits
# for it.
source "$(dirname "$0")/lib.bash"

Music="$E2E_TMP/music"
make_song "$E2E_TMP/song.mp3" 30
make_cover "$E2E_TMP/cover.jpg" red
for Artist in "A first" "B second" "C third"; do
    for N in 1 2; do
        mkdir -p "$Music/$Artist/Album $N"
        cp "$E2E_TMP/song.mp3" "$Music/$Artist/Album $N/Song $N.mp3"
        cp "$E2E_TMP/cover.jpg" "$Music/$Artist/Album $N/Folder.jpg"
    done
done
mount_slow_share "$Music"
Share="$E2E_TMP/share"
start_xvfb
write_settings "$Share"
start_program
wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"

# on_top NAME: the screen is on top of the others and holds the input focus.
on_top() {
    wait_until 10 has_focus "$1"
}

# back_from NAME [CASE]: Escape on the screen takes it off view.
back_from() {
    press Escape "$1"
    wait_until 10 is_unmapped "$1" || fail "Escape left $1 on view${2:+ ($2)}"
}

echo "keys typed while the artists are read act once they come, in order"
share_control hang
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC showed nothing while the share hung"
on_top frmArtistList || fail "the waiting artist list does not hold the focus"
xdotool key Down Return Return
share_control 0
wait_until 20 is_open "$Share/B second/Album 1/Song 1.mp3" ||
    fail "Down, Enter, Enter typed while the artists were read did not play B's first album: $(open_files)"
wait_until 10 is_viewable frmPlayAlbum || fail "the album screen is not on view"

echo "Back leaves a grid that waits, and its late answer is dropped"
back_from frmPlayAlbum
back_from frmAlbumList
share_control hang
press Down frmArtistList
press Return frmArtistList
wait_until 10 is_viewable frmAlbumList || fail "Enter on C showed no grid while the share hung"
press Escape frmAlbumList
wait_until 10 is_unmapped frmAlbumList || fail "Back did not leave the waiting grid while the share hung"
on_top frmArtistList || fail "the artist list is not on top after Back"
share_control 0
# C's listing comes now and is dropped; B's, asked for afterwards, is the one on view.
press Up frmArtistList
press Return frmArtistList
wait_until 10 is_viewable frmAlbumList || fail "Enter on B opened no grid"
press Return frmAlbumList
wait_until 20 is_open "$Share/B second/Album 1/Song 1.mp3" ||
    fail "Enter on B's grid did not play B's first album: $(open_files)"
back_from frmPlayAlbum
back_from frmAlbumList
back_from frmArtistList

echo "a share that has gone: no artists, and nothing waits"
for Error in ENOTCONN EIO ESTALE; do
    share_control "$Error"
    press Return frmTunlaMainForm
    wait_until 10 is_viewable frmArtistList || fail "MUSIC showed nothing on a share failing with $Error"
    # Enter on a list with no artist opens nothing; Back then goes straight to the main menu.
    press Return frmArtistList
    back_from frmArtistList "$Error"
    is_unmapped frmAlbumList || fail "Enter on an empty list opened a grid ($Error)"
done

echo "Escape on the main menu ends the program while a listing and the player hang on the share"
share_control 0
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC did not open the artist list"
press Return frmArtistList
wait_until 10 is_viewable frmAlbumList || fail "Enter on A opened no grid"
press Return frmAlbumList
wait_until 20 is_open "$Share/A first/Album 1/Song 1.mp3" || fail "A's first album did not play"
back_from frmPlayAlbum
back_from frmAlbumList
share_control hang
press Return frmArtistList
wait_until 10 is_viewable frmAlbumList || fail "Enter on A showed no grid while the share hung"
press Escape frmAlbumList
press Escape frmArtistList
# Long enough for the player to run out of what it has read of the song and wait for more.
sleep 2
press Escape frmTunlaMainForm
wait_until 10 has_ended || fail "the program did not end while the share hung"
for Screen in frmTunlaMainForm frmArtistList frmAlbumList frmPlayAlbum; do
    ! is_viewable "$Screen" || fail "$Screen is still on view after the end"
done
# The thread held in the kernel goes once the share answers; then the exit code can be had.
share_control 0
wait_exit 20
check_log
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
echo "slowshare: ok"
