#!/usr/bin/env bash
# A music collection full of bad input: covers that are FIFOs, devices, folders, truncated,
# foreign or absurdly large; songs that are empty, corrupt or unreadable; names that are not
# UTF-8, hold a newline or fill 255 bytes; link loops; folders of 10,000 and 100,000 entries.
# Every artist is opened in turn with keys. After every key the program is alive, and the
# screen it should show comes or goes within a bounded wait; what can be shown shows and what
# can be played plays.
source "$(dirname "$0")/lib.bash"

Music="$E2E_TMP/music"
Shots="${TUNLA_E2E_SHOTS:-$E2E_TMP}"
Root=false
[[ $(id -u) == 0 ]] && Root=true # root reads a chmod 000 file all the same

# Folders made unreadable get their rights back before the temporary folder is removed.
Locked=()
lock() {
    chmod 000 "$@"
    Locked+=("$@")
}
unlock_and_clean() {
    ((${#Locked[@]} == 0)) || chmod 755 "${Locked[@]}" 2>/dev/null || true
    e2e_cleanup
}
trap unlock_and_clean EXIT

# --- the collection ---------------------------------------------------------------------

mkdir -p "$Music"
# At the root, entries that must never become artists: a FIFO, a link loop, a hidden folder, a
# plain file.
mkfifo "$Music/00 fifo"
echo "not a folder" >"$Music/00 plain file"
ln -s "00 loop b" "$Music/00 loop a"
ln -s "00 loop a" "$Music/00 loop b"
mkdir "$Music/.hidden"

# Long enough that the test, slowed on a busy machine, still finds each song open as it plays.
make_song "$E2E_TMP/song.mp3" 3
song() { # song PATH: a real 3 s song, copied rather than encoded again
    mkdir -p "$(dirname "$1")"
    cp "$E2E_TMP/song.mp3" "$1"
}
make_cover "$E2E_TMP/red.jpg" red

# 01: a good artist, a good album with a cover and one without, and the artist's own picture,
# which is no album.
Good="$Music/01 Good/01 First"
song "$Good/01 One.mp3"
song "$Good/02 Two.mp3"
cp "$E2E_TMP/red.jpg" "$Good/Folder.jpg"
song "$Music/01 Good/02 Second/01 Only.mp3"
cp "$E2E_TMP/red.jpg" "$Music/01 Good/Folder.jpg"

# 02: covers of every odd kind, each album with one good song. The first page holds covers that must
# show nothing; the second, odd but good ones between a folder and a link loop.
Covers="$Music/02 Bad covers"
for Album in "01 fifo" "02 zero" "03 truncated" "04 cut png" "05 empty" "06 huge" \
    "07 folder" "08 cmyk" "09 progressive" "10 grey" "11 unreadable" "12 link loop"; do
    song "$Covers/$Album/Song.mp3"
done
mkfifo "$Covers/01 fifo/Folder.jpg"
ln -s /dev/zero "$Covers/02 zero/Folder.jpg"
head -c 400 "$E2E_TMP/red.jpg" >"$Covers/03 truncated/Folder.jpg"
# A PNG cut short, under a JPEG's name: the bytes choose the decoder, which fails quietly.
convert -size 64x64 xc:green "png:$E2E_TMP/green.png"
head -c 100 "$E2E_TMP/green.png" >"$Covers/04 cut png/Folder.jpg"
: >"$Covers/05 empty/Folder.jpg"
# A small JPEG whose frame header claims 65,000 x 65,000 pixels.
python3 - "$E2E_TMP/red.jpg" "$Covers/06 huge/Folder.jpg" <<'EOF'
import sys
Data = bytearray(open(sys.argv[1], "rb").read())
At = Data.find(b"\xff\xc0")
assert At > 0, "no baseline frame header"
Data[At + 5:At + 9] = (65000).to_bytes(2, "big") * 2
open(sys.argv[2], "wb").write(Data)
EOF
mkdir "$Covers/07 folder/Folder.jpg"
convert -size 64x64 xc:red -colorspace CMYK "$Covers/08 cmyk/Folder.jpg"
convert -size 64x64 xc:blue -interlace JPEG "$Covers/09 progressive/Folder.jpg"
convert -size 64x64 xc:white -colorspace Gray "$Covers/10 grey/Folder.jpg"
cp "$E2E_TMP/red.jpg" "$Covers/11 unreadable/Folder.jpg"
lock "$Covers/11 unreadable/Folder.jpg"
ln -s Folder.jpg "$Covers/12 link loop/Folder.jpg"

# 03: songs that cannot be played beside one that can.
Bad="$Music/03 Bad songs/Album"
mkdir -p "$Bad"
: >"$Bad/01 empty.mp3"
head -c 20000 /dev/urandom >"$Bad/02 corrupt.mp3"
mkfifo "$Bad/03 x.mp3" # not a song: the listing leaves FIFOs out
song "$Bad/04 unreadable.mp3"
lock "$Bad/04 unreadable.mp3"
song "$Bad/05 good.mp3"
mkdir -p "$Music/03 Bad songs/Locked"
song "$Music/03 Bad songs/Locked/Song.mp3"
lock "$Music/03 Bad songs/Locked"

# 04 to 06: names that are not UTF-8, hold a newline, or are as long as a name can be.
Cafe=$'caf\xe9'
Break=$'line\nbreak'
Long=$(printf 'n%.0s' {1..251})
song "$Music/04 $Cafe/$Cafe/$Cafe.mp3"
song "$Music/05 $Break/$Break/$Break.mp3"
song "$Music/06 ${Long}n/$Long.mp3/$Long.mp3" # every one of the three names 255 bytes

# 08, 09: an empty artist, an unreadable one.
mkdir "$Music/08 empty"
song "$Music/09 unreadable/Album/Song.mp3"
lock "$Music/09 unreadable"

# 10: link loops: a -> b -> a (left out) and an album that is the music root itself.
mkdir "$Music/10 loops"
ln -s b "$Music/10 loops/a"
ln -s a "$Music/10 loops/b"
ln -s .. "$Music/10 loops/loop"

# 11: one album folder of 100,000 files that are no songs, and two songs.
Big="$Music/11 big/Album"
mkdir -p "$Big"
(cd "$Big" && seq -f "%06g.txt" 100000 | xargs touch)
song "$Big/a first.mp3"
song "$Big/b second.mp3"

# 12: 10,000 albums, each an empty folder, all made as tiles when the artist opens.
mkdir "$Music/12 many"
python3 -c 'import os, sys
for I in range(10000): os.mkdir(os.path.join(sys.argv[1], "%05d" % I))' "$Music/12 many"

write_settings "$Music"

# --- driving it -----------------------------------------------------------------------

# is_playing PATH: the program holds PATH open (compared whole: names may hold newlines).
is_playing() {
    local Fd
    for Fd in /proc/"$E2E_PID"/fd/*; do
        [[ $(readlink "$Fd" 2>/dev/null) == "$1" ]] && return 0
    done
    return 1
}

alive() {
    ! has_ended || fail "the program ended after $1: $(cat "$E2E_TMP/program.log")"
}

# key KEY SCREEN: types KEY into SCREEN; the program is still alive afterwards.
key() {
    alive "the keys before $1"
    press "$1" "$2"
    sleep 0.05
    alive "$1 on $2"
}

# shows KEY SCREEN TARGET [SECONDS]: KEY on SCREEN brings TARGET on view.
shows() {
    key "$1" "$2"
    wait_until "${4:-10}" is_viewable "$3" || fail "$1 on $2 did not show $3"
    alive "$1 on $2"
}

# closes SCREEN: Escape takes SCREEN away.
closes() {
    key Escape "$1"
    wait_until 5 is_unmapped "$1" || fail "Escape left $1 on view"
}

# plays PATH: PATH is opened by the player within a few seconds.
plays() {
    wait_until 10 is_playing "$1" || fail "never played: $1; open: $(open_files)"
}

# no_album KEY: KEY on a grid without tiles opens nothing.
no_album() {
    key "$1" frmAlbumList
    sleep 0.5
    ! is_viewable frmPlayAlbum || fail "$1 on an artist without albums opened the album screen"
    alive "$1 on an empty grid"
}

# The seconds since STARTED, an $EPOCHREALTIME.
since() {
    awk -v A="$1" -v B="$EPOCHREALTIME" 'BEGIN { printf "%.1f", B - A }'
}

# The colours a rectangle of the screenshot holds, as #RRGGBB, one a line.
colours_in() { # FILE WIDTH HEIGHT X Y
    convert "$1" -crop "$2x$3+$4+$5" +repage -unique-colors txt:- |
        grep -o '#[0-9A-F]\{6\}' | sort -u
}

# The cover area of tile TILE (0 to 5, row by row) of the grid on view.
cover_area() {
    echo "150 150 $((112 + 250 + ($1 % 3) * 180 + 10)) $((84 + 100 + ($1 / 3) * 200 + 10))"
}

start_xvfb
start_program
wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
shows Return frmTunlaMainForm frmArtistList 20

# 01 Good: the first album plays its songs one after the other; the second plays too.
shows Return frmArtistList frmAlbumList
shows Return frmAlbumList frmPlayAlbum
plays "$Good/01 One.mp3"
plays "$Good/02 Two.mp3"
key Up frmPlayAlbum
key Return frmPlayAlbum
plays "$Good/01 One.mp3"
closes frmPlayAlbum
key Right frmAlbumList
key Right frmAlbumList # stays: the picture beside the albums has no tile
shows Return frmAlbumList frmPlayAlbum
plays "$Music/01 Good/02 Second/01 Only.mp3"
closes frmPlayAlbum
closes frmAlbumList

# 02 Bad covers: the first page shows the tile colour alone where each cover would be.
key Down frmArtistList
shows Return frmArtistList frmAlbumList
sleep 0.5
import -window root "$Shots/bad.png"
for Tile in 0 1 2 3 4 5; do
    # shellcheck disable=SC2046 # four numbers
    Colours=$(colours_in "$Shots/bad.png" $(cover_area "$Tile"))
    [[ $Colours == "#2B3147" || ($Tile == 0 && $Colours == "#1F63E0") ]] ||
        fail "tile $Tile of the bad covers is not the bare tile colour: $Colours"
done
# Each album still opens and plays, whatever its cover: tiles 0, 1, 2, 5, 4, 3 in turn.
Tile=0
for Move in "" Right Right Down Left Left; do
    case $Move in
    Right) Tile=$((Tile + 1)) ;;
    Down) Tile=$((Tile + 3)) ;;
    Left) Tile=$((Tile - 1)) ;;
    esac
    [[ -z $Move ]] || key "$Move" frmAlbumList
    Album=$(printf '%s\n' "$Covers"/*/ | sed -n "$((Tile + 1))p")
    shows Return frmAlbumList frmPlayAlbum
    plays "${Album%/}/Song.mp3"
    closes frmPlayAlbum
done
# Down from tile 3 reaches >>, and Enter there turns to the second page: odd but good covers,
# each shown once it is decoded.
good_covers_shown() {
    local Tile
    import -window root "$Shots/bad2.png"
    for Tile in 1 2 3 $($Root && echo 4); do
        # shellcheck disable=SC2046 # four numbers
        [[ $(colours_in "$Shots/bad2.png" $(cover_area "$Tile")) != "#2B3147" ]] || return 1
    done
}
key Down frmAlbumList
key Return frmAlbumList
wait_until 20 good_covers_shown || true
for Tile in 0 1 2 3 4 5; do
    # shellcheck disable=SC2046 # four numbers
    Colours=$(colours_in "$Shots/bad2.png" $(cover_area "$Tile"))
    Bare=false
    [[ $Colours == "#2B3147" || ($Tile == 0 && $Colours == "#1F63E0") ]] && Bare=true
    case $Tile in
    0 | 5) $Bare || fail "tile $Tile of the second page shows a picture: $Colours" ;;
    4) [[ $Bare != "$Root" ]] || fail "the unreadable cover: $Colours" ;;
    *) ! $Bare || fail "the good cover of tile $Tile on the second page does not show" ;;
    esac
done
shows Return frmAlbumList frmPlayAlbum
plays "$Covers/07 folder/Song.mp3"
closes frmPlayAlbum
closes frmAlbumList

# 03 Bad songs: each one that cannot be played is marked on its row and passed over, and the
# album goes on by itself to the next one that plays (the unreadable one plays for root).
key Down frmArtistList
shows Return frmArtistList frmAlbumList
shows Return frmAlbumList frmPlayAlbum
! $Root || plays "$Bad/04 unreadable.mp3"
plays "$Bad/05 good.mp3"
import -window root "$Shots/badsongs.png"
# A row whose song cannot be played is dimmed, its mark after its title with it: no white on it.
Marked=(true true "$([[ $Root == true ]] && echo false || echo true)" false)
for Row in 0 1 2 3; do
    Colours=$(colours_in "$Shots/badsongs.png" 300 26 $((112 + 336)) $((84 + 104 + Row * 26)))
    Dimmed=true
    grep -qE '#[EF].[EF].[EF].' <<<"$Colours" && Dimmed=false
    [[ $Dimmed == "${Marked[Row]}" ]] || fail "row $Row of the bad songs: marked $Dimmed: $Colours"
done
not_playing() { ! is_playing "$1"; }
wait_until 10 not_playing "$Bad/05 good.mp3" || fail "the last song never ended"
# Enter on one that cannot be played goes on the same way.
key Home frmPlayAlbum
key Down frmPlayAlbum
key Return frmPlayAlbum # the corrupt one
! $Root || plays "$Bad/04 unreadable.mp3"
plays "$Bad/05 good.mp3"
closes frmPlayAlbum
key Right frmAlbumList # the locked album: its songs cannot be listed, unless by root
shows Return frmAlbumList frmPlayAlbum
! $Root || plays "$Music/03 Bad songs/Locked/Song.mp3"
closes frmPlayAlbum
closes frmAlbumList

# 04 to 06: the names' bytes are what is played.
for Name in "04 $Cafe/$Cafe/$Cafe.mp3" "05 $Break/$Break/$Break.mp3" \
    "06 ${Long}n/$Long.mp3/$Long.mp3"; do
    key Down frmArtistList
    shows Return frmArtistList frmAlbumList
    shows Return frmAlbumList frmPlayAlbum
    plays "$Music/$Name"
    key Down frmPlayAlbum
    key Return frmPlayAlbum
    closes frmPlayAlbum
    closes frmAlbumList
done

# 08: no albums, and every key on the empty grid is harmless.
key Down frmArtistList
shows Return frmArtistList frmAlbumList
for Key in Right Down Left Up Return; do
    no_album "$Key"
done
closes frmAlbumList

# 09: an unreadable artist has no albums, unless root reads it all the same.
key Down frmArtistList
shows Return frmArtistList frmAlbumList
if $Root; then
    shows Return frmAlbumList frmPlayAlbum
    plays "$Music/09 unreadable/Album/Song.mp3"
    closes frmPlayAlbum
else
    no_album Return
fi
closes frmAlbumList

# 10 loops: the album that is the music root lists no songs there, and plays nothing.
key Down frmArtistList
shows Return frmArtistList frmAlbumList
shows Return frmAlbumList frmPlayAlbum
key Down frmPlayAlbum
key Return frmPlayAlbum
closes frmPlayAlbum
key Right frmAlbumList
closes frmAlbumList

# 11 big: an album folder of 100,000 files lists its two songs and plays them.
key Down frmArtistList
shows Return frmArtistList frmAlbumList 30
Started=$EPOCHREALTIME
shows Return frmAlbumList frmPlayAlbum 30
plays "$Big/a first.mp3"
echo "badinput: an album of 100,002 files listed in $(since "$Started") s"
plays "$Big/b second.mp3"
closes frmPlayAlbum
closes frmAlbumList

# 12 many: 10,000 tiles are made when the artist opens.
key Down frmArtistList
Started=$EPOCHREALTIME
key Return frmArtistList
wait_until 60 is_viewable frmAlbumList || fail "the grid of 10,000 albums never showed"
# The grid is bound once it takes the next key: Enter on its first tile.
shows Return frmAlbumList frmPlayAlbum 60
echo "badinput: 10,000 albums bound and opened in $(since "$Started") s"
closes frmPlayAlbum
for Key in Right Down Right; do
    key "$Key" frmAlbumList
done
shows Return frmAlbumList frmPlayAlbum
closes frmPlayAlbum
closes frmAlbumList

# Down past the last artist is harmless; then back to the main menu and out.
key Down frmArtistList
closes frmArtistList
press Escape frmTunlaMainForm
wait_exit 10
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(cat "$E2E_TMP/program.log")"
! grep -q "libpng" "$E2E_TMP/program.log" || fail "a damaged picture was told on standard error: $(grep libpng "$E2E_TMP/program.log" | head -n 3)"
echo "badinput: ok"
