#!/usr/bin/env bash
# Enter and Escape typed 0, 12 and 50 ms apart, as a remote's keys come, faster than a screen
# opens: on the artist list they open the album grid and close it again; on the grid they open
# an album, whose first song plays on, and come back to the grid. Each time the screen the keys
# started on is on top again and holds the focus. Again on an artist whose page of covers is
# very large (10000 x 10000, progressive), so that keys come while the covers are decoded.
source "$(dirname "$0")/lib.bash"

start_xvfb
Music="$E2E_TMP/music"
make_song "$E2E_TMP/song.mp3" 30
ffmpeg -nostdin -loglevel error -f lavfi -i "color=c=gray:s=10000x10000" -frames:v 1 \
    -pix_fmt gray -c:v pgm -f image2pipe - | cjpeg -progressive -grayscale -outfile "$E2E_TMP/big.jpg"
Artists=("A small" "B big")
Gaps=(0 12 50)
for N in 1 2 3 4 5 6; do
    Album="$Music/B big/Album $N"
    mkdir -p "$Album"
    cp "$E2E_TMP/song.mp3" "$Album/Song $N.mp3"
    ln "$E2E_TMP/big.jpg" "$Album/Folder.jpg"
    ((N > 3)) && continue
    Album="$Music/A small/Album $N"
    mkdir -p "$Album"
    cp "$E2E_TMP/song.mp3" "$Album/Song $N.mp3"
    make_cover "$Album/Folder.jpg" red
done
write_settings "$Music"

# Every window mapped and unmapped, in order: the keys have been handled once their screens
# have come and gone, even when that was too quick for the window to be drawn. (Qt follows each
# unmapping with a synthetic notice of its own, which does not count.)
xev -root -event substructure >"$E2E_TMP/xev.log" 2>/dev/null &
XevPid=$!
trap 'kill "$XevPid" 2>/dev/null || true; e2e_cleanup' EXIT
start_program

# events KIND NAME: how many KIND events (MapNotify, UnmapNotify) the screen's window has had.
events() {
    local Id
    Id=$(window_of "$2")
    [[ -n $Id ]] || {
        echo 0
        return
    }
    awk -v Kind="$1" -v Id="$(printf '0x%x,' "$Id")" '
        $1 == Kind && /synthetic NO/ { getline; for (I = 1; I < NF; ++I) if ($I == "window" && $(I + 1) == Id) ++N }
        END { print N + 0 }' "$E2E_TMP/xev.log"
}

# opened_and_closed NAME MAPS: the screen's window has been mapped and unmapped MAPS times.
opened_and_closed() {
    (($(events MapNotify "$1") == $2 && $(events UnmapNotify "$1") == $2))
}

# on_top NAME: the screen is on view and holds the input focus, the screens above it are not.
on_top() {
    local Above=0 Screen
    for Screen in frmTunlaMainForm frmArtistList frmAlbumList frmPlayAlbum; do
        if ((Above)); then
            ! is_viewable "$Screen" || fail "$Screen is on view above $1"
        elif [[ $Screen == "$1" ]]; then
            Above=1
            is_viewable "$Screen" || fail "$1 is not on view"
        fi
    done
    wait_until 10 has_focus "$1" || fail "$1 does not hold the input focus"
}

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC did not open the artist list"

Grids=0
for Line in 0 1; do
    ((Line == 0)) || press Down frmArtistList
    for Gap in "${Gaps[@]}"; do
        echo "artist list, ${Artists[Line]}, $Gap ms"
        Closed=$(events UnmapNotify frmArtistList)
        wait_until 10 has_focus frmArtistList || fail "the artist list lost the focus"
        xdotool key --delay "$Gap" Return Escape
        ((++Grids))
        wait_until 60 opened_and_closed frmAlbumList "$Grids" ||
            fail "the grid was mapped $(events MapNotify frmAlbumList) times and unmapped" \
                "$(events UnmapNotify frmAlbumList) times, not $Grids"
        on_top frmArtistList
        (($(events UnmapNotify frmArtistList) == Closed)) || fail "the Escape closed the artist list"
    done
done

Albums=0
for Line in 0 1; do
    press "$([[ $Line == 0 ]] && echo Up || echo Down)" frmArtistList
    press Return frmArtistList
    wait_until 60 is_viewable frmAlbumList || fail "Enter on ${Artists[Line]} opened no grid"
    for Album in 1 2 3; do
        echo "grid, ${Artists[Line]}, album $Album, ${Gaps[Album - 1]} ms"
        ((Album == 1)) || press Right frmAlbumList
        Gap=${Gaps[Album - 1]}
        Song="$Music/${Artists[Line]}/Album $Album/Song $Album.mp3"
        Closed=$(events UnmapNotify frmAlbumList)
        wait_until 10 has_focus frmAlbumList || fail "the grid lost the focus"
        xdotool key --delay "$Gap" Return Escape
        ((++Albums))
        wait_until 60 is_open "$Song" || fail "Enter on album $Album played nothing: $(open_files)"
        wait_until 60 opened_and_closed frmPlayAlbum "$Albums" ||
            fail "the album screen was mapped $(events MapNotify frmPlayAlbum) times and" \
                "unmapped $(events UnmapNotify frmPlayAlbum) times, not $Albums"
        on_top frmAlbumList
        (($(events UnmapNotify frmAlbumList) == Closed)) || fail "the Escape closed the grid"
        is_open "$Song" || fail "the song stopped when the album screen closed"
    done
    press Escape frmAlbumList
    wait_until 10 is_unmapped frmAlbumList || fail "Escape left the grid on view"
done

press Escape frmArtistList
wait_until 10 is_unmapped frmArtistList || fail "Escape left the artist list on view"
press Escape frmTunlaMainForm
wait_exit 10
check_log
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
echo "fastkeys: ok"
