#!/usr/bin/env bash
# FillScreen on a 1080p, a 21:9 and a 2160p display: the screens fill its height, centred on a
# backdrop that continues their picture to the display's edges with no edge where they meet it,
# and show what the 800 x 600 screens show, the strip at the bottom and the page button among it,
# only larger. Without the setting, or with QT_SCALE_FACTOR set, they are 800 x 600.
source "$(dirname "$0")/lib.bash"

Music="$E2E_TMP/music"
for I in 1 2 3 4 5 6 7; do
    make_song "$Music/Artist/Album $I/01 Song.mp3" 30
    make_cover "$Music/Artist/Album $I/Folder.jpg" "#$((I + 2))0$((9 - I))0a0"
done
write_settings "$Music"
Plain=$(cat "$E2E_TMP/xdg/tunla/tunla.reg")

# geometry_of NAME: the screen's window as "X Y WIDTH HEIGHT".
geometry_of() {
    xwininfo -id "$(window_of "$1")" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}

# shot NAME: a picture of the whole display once it has settled (two in a row the same).
shot() {
    local Tries=100
    import -window root -depth 8 "rgb:$E2E_TMP/a.rgb"
    while ((Tries-- > 0)); do
        sleep 0.2
        import -window root -depth 8 "rgb:$E2E_TMP/b.rgb"
        cmp -s "$E2E_TMP/a.rgb" "$E2E_TMP/b.rgb" && break
        mv "$E2E_TMP/b.rgb" "$E2E_TMP/a.rgb"
    done
    ((Tries >= 0)) || fail "the display never settled for $1"
    convert -size "$Size" -depth 8 "rgb:$E2E_TMP/a.rgb" "$E2E_TMP/$1.png"
}

# screen_at_800x600 SHOT GEOMETRY: the screen's part of a shot, at 800 x 600.
screen_at_800x600() {
    read -r X Y W H <<<"$2"
    convert "$E2E_TMP/$1.png" -crop "${W}x${H}+${X}+${Y}" +repage -resize '800x600!' "$E2E_TMP/$1-800.png"
}

# difference A B: the root mean square difference of two 800 x 600 pictures, 0 to 1.
difference() {
    # compare's status says only whether the two differ at all.
    { compare -metric RMSE "$E2E_TMP/$1" "$E2E_TMP/$2" null: 2>&1 || true; } | sed -E 's/.*\((.*)\)/\1/'
}

# walk PREFIX: the main menu, then the album grid with the first album's song paused in the
# strip, each shot.
walk() {
    wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed: $(cat "$E2E_TMP/program.log")"
    if [[ $1 == fill ]]; then
        Backdrop=$(xdotool search --name '^tunla backdrop$' 2>/dev/null | head -n1)
        [[ -n $Backdrop ]] || fail "$Size: no backdrop"
        wait_until 10 has_side_art || fail "$Size: no art beside the screens"
    fi
    shot "$1-main"
    open_first_album
    wait_until 10 is_open "$Music/Artist/Album 1/01 Song.mp3" || fail "the song did not start"
    if [[ $1 == fill ]]; then
        # The bar of the part played, once it has grown a few times: white from its start to
        # where it has come, with no column of an earlier second left behind.
        sleep 3.5
        shot fill-album
        read -r X Y W H <<<"$(geometry_of frmPlayAlbum)"
        Row=$(awk -v Y="$Y" -v H="$H" 'BEGIN { printf "%d", Y + H * 519 / 600 }')
        Left=$(awk -v X="$X" -v W="$W" 'BEGIN { printf "%d", X + W * 17 / 800 }')
        Wide=$(awk -v W="$W" 'BEGIN { printf "%d", W * 298 / 800 }')
        Bar=$(convert "$E2E_TMP/fill-album.png" -crop "${Wide}x1+${Left}+${Row}" +repage \
            -colorspace Gray -threshold 90% txt:- | tail -n +2 |
            sed -E 's/.*#(..).*/\1/' | awk '{ printf "%d", $1 == "FF" }')
        [[ $Bar =~ ^1{3,}0*$ ]] || fail "$Size: the bar of the part played is broken: $Bar"
    fi
    press Escape frmPlayAlbum
    press XF86AudioPlay frmAlbumList
    wait_until 10 has_focus frmAlbumList || fail "the album grid lost the focus"
    shot "$1-grid"
}

# column SHOT X: one column of a shot, as a picture of its own.
column() {
    convert "$E2E_TMP/$1.png" -crop "1x${Height}+$2+0" +repage "$E2E_TMP/column-$2.png"
}

# step SHOT A B: how much column B of a shot differs from column A, 0 to 1 on average.
step() {
    column "$1" "$2"
    column "$1" "$3"
    { compare -metric MAE "$E2E_TMP/column-$2.png" "$E2E_TMP/column-$3.png" null: 2>&1 || true; } |
        sed -E 's/.*\((.*)\)/\1/'
}

# brightness SHOT GEOMETRY: the mean of a part of a shot, 0 to 1.
brightness() {
    convert "$E2E_TMP/$1.png" -crop "$2" +repage -colorspace Gray -format '%[fx:mean]' info:
}

# has_side_art: the backdrop carries its art's two windows.
has_side_art() {
    [[ $(xwininfo -id "$Backdrop" -children | grep -c '^ *0x') -eq 2 ]]
}

# The song each walk plays would wait to be resumed in the next one's strip: each starts afresh.
stop_program() {
    stop_process "$E2E_PID"
    E2E_PID=""
    rm -rf "$E2E_TMP/state"
}

for Size in 1920x1080 2560x1080 3840x2160; do
    start_xvfb "$Size"
    Width=${Size%x*} Height=${Size#*x}

    # Off: 800 x 600, centred as ever.
    printf '%s\n' "$Plain" >"$E2E_TMP/xdg/tunla/tunla.reg"
    start_program
    walk plain
    Geometry=$(geometry_of frmAlbumList)
    [[ $Geometry == "$(((Width - 800) / 2)) $(((Height - 600) / 2)) 800 600" ]] ||
        fail "$Size without FillScreen: $Geometry"
    [[ -z $(xdotool search --name '^tunla backdrop$' 2>/dev/null) ]] || fail "a backdrop without FillScreen"
    stop_program
    screen_at_800x600 plain-main "$Geometry"
    screen_at_800x600 plain-grid "$Geometry"

    # On: the display's height, 4:3, centred, the rest black.
    printf '%s\n"FillScreen"=dword:00000001\n' "$Plain" >"$E2E_TMP/xdg/tunla/tunla.reg"
    start_program
    walk fill
    Expected_W=$((Height * 4 / 3))
    for Screen in frmTunlaMainForm frmArtistList frmAlbumList frmPlayAlbum; do
        read -r X Y W H <<<"$(geometry_of "$Screen")"
        ((W == Expected_W && H == Height && Y == 0)) || fail "$Size $Screen: $X $Y $W $H"
        # Centred to a pixel: the toolkit places windows at whole pixels of the screens' layout.
        Left=$(((Width - W) / 2))
        ((X >= Left - 2 && X <= Left + 2)) || fail "$Size $Screen not centred: $X $Y $W $H"
    done
    read -r X Y W H <<<"$(xwininfo -id "$Backdrop" |
        awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')"
    ((X == 0 && Y == 0 && W >= Width && H >= Height)) || fail "$Size backdrop: $X $Y $W $H"
    # Beneath the screens: xwininfo lists the root's children from the top.
    Order=$(xwininfo -root -children | grep -E '"(tunla backdrop|frmAlbumList)"' | awk '{print $2}')
    [[ $(tail -n1 <<<"$Order") == '"tunla' ]] || fail "$Size: the backdrop is above a screen: $Order"
    Geometry=$(geometry_of frmAlbumList)
    stop_program
    read -r X Y W H <<<"$Geometry"
    # Where the screens meet the backdrop, its picture steps no more than it does from one
    # column to the next within the screens' own (measured: 0.001-0.006 there, a black bar
    # beside the screens 0.1): no edge. And the backdrop is the screens' light continued, not
    # black: about as bright beside them as their own edge.
    for Shot in fill-main fill-grid; do
        for Seam in "$((X - 1)) $X" "$((X + W - 1)) $((X + W))"; do
            Step=$(step "$Shot" $Seam)
            awk -v D="$Step" 'BEGIN { exit !(D < 0.012) }' ||
                fail "$Size $Shot: an edge of $Step where the screens meet the backdrop ($Seam)"
        done
        Side=$(brightness "$Shot" "40x$((Height / 2))+$((X - 40))+0")
        Own=$(brightness "$Shot" "40x$((Height / 2))+${X}+0")
        awk -v S="$Side" -v O="$Own" 'BEGIN { exit !(S > O * 0.6 && S > 0.03) }' ||
            fail "$Size $Shot: the backdrop beside the screens is $Side, their edge $Own"
        echo "$Size $Shot: the backdrop beside the screens $Side, their edge $Own"
    done
    for Shot in main grid; do
        screen_at_800x600 "fill-$Shot" "$Geometry"
        # The same picture larger: nothing cut off or moved (measured: the same screens differ
        # by 0.01-0.02, the time in the strip and the text's own drawing; shifted by two of its
        # pixels, by 0.08; a tenth cut off and stretched back, by 0.1).
        Difference=$(difference "plain-$Shot-800.png" "fill-$Shot-800.png")
        awk -v D="$Difference" 'BEGIN { exit !(D < 0.05) }' ||
            fail "$Size $Shot: the filled screen differs from the 800 x 600 one by $Difference"
        echo "$Size $Shot: differs by $Difference"
    done
    check_log

    stop_process "$E2E_XVFB"
    E2E_XVFB=""
done

# An explicit factor wins, with a warning.
start_xvfb 1920x1080
QT_SCALE_FACTOR=1 start_program
wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
Geometry=$(geometry_of frmTunlaMainForm)
[[ $Geometry == "560 240 800 600" ]] || fail "QT_SCALE_FACTOR=1 with FillScreen: $Geometry"
grep -q 'QT_SCALE_FACTOR is set, so "FillScreen" is not used' "$E2E_TMP/program.log" ||
    fail "no warning: $(cat "$E2E_TMP/program.log")"
echo "fill: ok"
