#!/usr/bin/env bash
# A storm of keys from a remote, typed 0 to 15 ms apart, faster than screens open and while songs
# play and end: the program lives through it, with no sanitizer report, and still goes back to
# the main menu and out with exit code 0. The keys come from a fixed seed (STORM_SEED, printed;
# STORM_KEYS of them), and the script follows which screen is on top as the keys move it, so that
# no Escape in the storm reaches the main menu.
source "$(dirname "$0")/lib.bash"

Seed=${STORM_SEED:-1515}
Count=${STORM_KEYS:-3000}
echo "storm: seed $Seed, $Count keys"

start_xvfb
Music="$E2E_TMP/music"
make_song "$E2E_TMP/one.mp3" 1
make_song "$E2E_TMP/two.wma" 2
# Every artist has albums and none more than a page, so that Enter on a cover always opens one.
for Album in "Alpha/One" "Alpha/Two" "Bravo/1" "Bravo/2" "Bravo/3" "Bravo/4" "Bravo/5" \
    "Bravo/6" "Charlie/Only"; do
    mkdir -p "$Music/$Album"
    cp "$E2E_TMP/one.mp3" "$Music/$Album/01 One.mp3"
    cp "$E2E_TMP/two.wma" "$Music/$Album/02 Two.wma"
    [[ $Album == Bravo/3 ]] || make_cover "$Music/$Album/Folder.jpg" orange
done
write_settings "$Music"
start_program
wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
wait_until 10 has_focus frmTunlaMainForm || fail "the main window never got the input focus"

# Depth: 0 the main menu, 1 the artists, 2 the grid, 3 an album. Menu: the button selected.
Depth=0
Menu=0
Keys=(Return Escape Up Down Left Right Page_Down Home)
Script="$E2E_TMP/storm.xdo"
# type KEY: one key into the script, and where it leaves the screens.
type_key() {
    echo "key --delay 0 $1" >>"$Script"
    case $1 in
    Escape) Depth=$((Depth - 1)) ;;
    Return) Depth=$((Depth == 0 ? (Menu == 0) : Depth + (Depth < 3))) ;;
    Up) Menu=$((Depth > 0 || Menu == 0 ? Menu : Menu - 1)) ;;
    Down) Menu=$((Depth > 0 || Menu == 2 ? Menu : Menu + 1)) ;;
    esac
}
: >"$Script"
# First the burst that once freed what the album screen showed, 3 ms apart.
for Key in Return Return Escape Return Right Return Down Right; do
    type_key "$Key"
    echo "sleep 0.003" >>"$Script"
done
Reached=(0 0 0 0)
RANDOM=$Seed
for ((I = 0; I < Count; ++I)); do
    Key=${Keys[RANDOM % ${#Keys[@]}]}
    while [[ $Key == Escape ]] && ((Depth == 0)); do
        Key=${Keys[RANDOM % ${#Keys[@]}]}
    done
    type_key "$Key"
    ((++Reached[Depth]))
    Gap=$((RANDOM % 16))
    ((Gap == 0)) || printf 'sleep 0.%03d\n' "$Gap" >>"$Script"
done
echo "storm: keys that left the main menu, the artists, the grid, an album on top: ${Reached[*]}"
xdotool "$Script"
if has_ended; then
    wait_exit 1
    fail "the program ended in the storm, exit code $E2E_STATUS: $(head -n 60 "$E2E_TMP/program.log")"
fi

echo "storm: typed, $Depth screens above the main menu"
for ((I = 0; I < Depth; ++I)); do
    xdotool key Escape
done
Screens="frmArtistList frmAlbumList frmPlayAlbum"
only_the_menu() {
    local Screen
    for Screen in $Screens; do
        ! is_viewable "$Screen" || return 1
    done
    has_focus frmTunlaMainForm
}
wait_until 60 only_the_menu || fail "the storm did not end on the main menu"
! has_ended || fail "the program ended after the storm: $(head -n 60 "$E2E_TMP/program.log")"
check_log

press Escape frmTunlaMainForm
wait_exit 20
check_log
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS: $(head -n 60 "$E2E_TMP/program.log")"
echo "storm: ok"
