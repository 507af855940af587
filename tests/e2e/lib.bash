# Shared by the end-to-end scripts: an X server of their own, a music folder and settings in a
# temporary folder, the program started on them, and bounded waits. Sourced, never run.
# shellcheck shell=bash

set -euo pipefail

E2E_PROGRAM=${1:?the path of the built program}
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/tunla-e2e.XXXXXX")
E2E_XVFB=""
E2E_PID=""
E2E_STATUS=""
E2E_BUS=""
E2E_HELPERS=() # processes of a script's own (bus clients), stopped first
E2E_SHARE=""   # the mount point of a slow share (mount_slow_share)
E2E_SHARE_PID=""

# stop_process PID: asks it to end, and ends it by force when it has not within five seconds.
stop_process() {
    local State Tries=50
    kill "$1" 2>/dev/null || return 0
    while ((Tries-- > 0)); do
        State=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null || true)
        [[ -z $State || $State == Z ]] && break
        sleep 0.1
    done
    ((Tries >= 0)) || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

e2e_cleanup() {
    local Pid
    for Pid in "${E2E_HELPERS[@]}"; do
        stop_process "$Pid"
    done
    # A share that hangs answers again, so that nothing waiting on it stays stuck in the kernel.
    [[ -z $E2E_SHARE ]] || echo 0 >"$E2E_TMP/share.control"
    [[ -z $E2E_PID ]] || stop_process "$E2E_PID"
    if [[ -n $E2E_SHARE ]]; then
        fusermount3 -uz "$E2E_SHARE" 2>/dev/null || umount -l "$E2E_SHARE" 2>/dev/null || true
        [[ -z $E2E_SHARE_PID ]] || stop_process "$E2E_SHARE_PID"
    fi
    # The program before its bus, so that it never sees the bus go.
    [[ -z $E2E_BUS ]] || stop_process "$E2E_BUS"
    [[ -z $E2E_XVFB ]] || stop_process "$E2E_XVFB"
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds;
# fails when SECONDS pass first.
wait_until() {
    local Deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < Deadline)) || return 1
        sleep 0.1
    done
}

# A screen of 1024 x 768 (or the size given, 1920x1080) on a display number the server picks
# itself.
start_xvfb() {
    rm -f "$E2E_TMP/display" # a server started before wrote its own there
    # -noreset: a program started again at once after one ends (a restart) must find the server
    # up, not in the middle of the reset X does when its last client leaves.
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -nolisten tcp -noreset 3>"$E2E_TMP/display" 2>"$E2E_TMP/xvfb.log" &
    E2E_XVFB=$!
    wait_until 10 test -s "$E2E_TMP/display" || fail "Xvfb did not start: $(cat "$E2E_TMP/xvfb.log")"
    DISPLAY=":$(head -n1 "$E2E_TMP/display")"
    export DISPLAY
    wait_until 10 xdpyinfo >/dev/null 2>&1 || fail "display $DISPLAY does not answer"
}

# start_bus: a session bus of the script's own that starts no services on demand, with the
# session bus's usual limits; exported as the session bus from here on.
start_bus() {
    cat >"$E2E_TMP/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$E2E_TMP/session-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_replies_per_connection">50000</limit>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
</busconfig>
CONF
    dbus-daemon --config-file="$E2E_TMP/bus.conf" --nofork --print-address=3 \
        3>"$E2E_TMP/bus-address" 2>"$E2E_TMP/bus.log" &
    E2E_BUS=$!
    wait_until 10 test -s "$E2E_TMP/bus-address" ||
        fail "dbus-daemon did not start: $(cat "$E2E_TMP/bus.log")"
    DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

# skip REASON: the test cannot run here; ctest counts it as skipped, never as passed.
skip() {
    echo "SKIP: $*"
    exit 77
}

# mount_slow_share SOURCE: SOURCE passed through the test file system at $E2E_TMP/share, which
# waits, hangs or fails as share_control says (a number of milliseconds, hang, EIO, ENOTCONN,
# ESTALE); skips the test where FUSE cannot be mounted.
mount_slow_share() {
    local Fs
    Fs="$(dirname "$E2E_PROGRAM")/tunla-slowfs"
    [[ -x $Fs ]] || skip "tunla-slowfs was not built (libfuse3-dev missing)"
    [[ -e /dev/fuse ]] || skip "no /dev/fuse here"
    [[ -r /dev/fuse && -w /dev/fuse ]] || skip "no permission to use /dev/fuse"
    mkdir -p "$E2E_TMP/share"
    echo 0 >"$E2E_TMP/share.control"
    "$Fs" "$1" "$E2E_TMP/share" "$E2E_TMP/share.control" "$E2E_TMP/share.counts" \
        >"$E2E_TMP/share.log" 2>&1 &
    E2E_SHARE_PID=$!
    E2E_SHARE="$E2E_TMP/share"
    wait_until 10 mountpoint -q "$E2E_SHARE" || {
        kill -0 "$E2E_SHARE_PID" 2>/dev/null || skip "FUSE cannot be mounted: $(cat "$E2E_TMP/share.log")"
        fail "the test file system never mounted: $(cat "$E2E_TMP/share.log")"
    }
}

# share_control WORD: what the share does from the next request on.
share_control() {
    echo "$1" >"$E2E_TMP/share.control.new"
    mv "$E2E_TMP/share.control.new" "$E2E_TMP/share.control"
}

# make_song PATH SECONDS: a sine tone, MP3 or WMA by the name's extension.
make_song() {
    local Codec=libmp3lame
    [[ ${1,,} == *.wma ]] && Codec=wmav2
    mkdir -p "$(dirname "$1")"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$2" \
        -c:a "$Codec" -b:a 64k "$1"
}

# make_cover PATH COLOUR: a 300 x 300 JPEG of one colour.
make_cover() {
    mkdir -p "$(dirname "$1")"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=$2:s=300x300" -frames:v 1 "$1"
}

# with_orientation IN OUT N: the JPEG IN with an EXIF segment after its start marker whose
# orientation tag says N (6: to be shown turned a quarter to the right), as a camera writes it.
with_orientation() {
    { head -c 2 "$1"
      printf '\xff\xe1\x00\x22Exif\x00\x00MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03'
      printf '\x00\x00\x00\x01\x00'"\\x0$3"'\x00\x00\x00\x00\x00\x00'
      tail -c +3 "$1"; } >"$2"
}

# pixel_at X Y: the colour the display shows there, as "R G B".
pixel_at() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | head -n1
}

# pixel_near X Y R G B: the display shows about that colour there (within a video's or a JPEG's
# error).
pixel_near() {
    local Seen
    Seen=$(pixel_at "$1" "$2")
    [[ -n $Seen ]] && awk -v S="$Seen" -v R="$3" -v G="$4" -v B="$5" 'BEGIN {
        split(S, P, " ");
        exit !((P[1] - R)^2 < 400 && (P[2] - G)^2 < 400 && (P[3] - B)^2 < 400) }'
}

# write_settings MUSICROOT: the machine settings and the player's null output.
write_settings() {
    mkdir -p "$E2E_TMP/xdg/tunla" "$E2E_TMP/home/tunla"
    printf '[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"MusicRoot"="%s"\n' "$1" \
        >"$E2E_TMP/xdg/tunla/tunla.reg"
    echo "ao=null" >"$E2E_TMP/home/tunla/mpv.conf"
}

start_program() {
    XDG_CONFIG_DIRS="$E2E_TMP/xdg" XDG_CONFIG_HOME="$E2E_TMP/home" \
        XDG_STATE_HOME="${E2E_STATE_HOME:-$E2E_TMP/state}" XDG_CACHE_HOME="$E2E_TMP/cache" \
        XDG_RUNTIME_DIR="$E2E_TMP" QT_QPA_PLATFORM=xcb \
        "$E2E_PROGRAM" >"$E2E_TMP/program.log" 2>&1 &
    E2E_PID=$!
}

# The window of a screen by its caption; empty when there is none.
window_of() {
    xdotool search --name "^$1\$" 2>/dev/null | head -n1 || true
}

# is_viewable NAME: the screen's window exists and is mapped.
is_viewable() {
    local Id
    Id=$(window_of "$1")
    [[ -n $Id ]] && xwininfo -id "$Id" | grep -q "Map State: IsViewable"
}

is_unmapped() {
    local Id
    Id=$(window_of "$1")
    [[ -n $Id ]] && xwininfo -id "$Id" | grep -q "Map State: IsUnMapped"
}

# has_focus NAME: the screen's window holds the X input focus, so a key typed goes to it.
has_focus() {
    local Id
    Id=$(window_of "$1")
    [[ -n $Id && $(xdotool getwindowfocus 2>/dev/null) == "$Id" ]]
}

# press KEY SCREEN: waits for SCREEN to hold the input focus, then types KEY as a keyboard
# does (XTEST), not as an event sent to one window.
press() {
    wait_until 10 has_focus "$2" || fail "$2 never got the input focus before $1"
    xdotool key "$1"
}

# The files the program holds open, by their paths.
open_files() {
    local Fd
    for Fd in /proc/"$E2E_PID"/fd/*; do
        readlink "$Fd" 2>/dev/null || true
    done
}

# is_open PATH: the program holds PATH open.
is_open() {
    open_files | grep -qxF "$1"
}

# An ended child stays a zombie until waited for, and kill -0 still finds it.
has_ended() {
    local State
    State=$(awk '{print $3}' "/proc/$E2E_PID/stat" 2>/dev/null || true)
    [[ -z $State || $State == Z ]]
}

# wait_exit SECONDS: the program ends within SECONDS; its exit code goes to E2E_STATUS.
# shellcheck disable=SC2034 # E2E_STATUS is read by the scripts
wait_exit() {
    wait_until "$1" has_ended || fail "the program did not end"
    E2E_STATUS=0
    wait "$E2E_PID" || E2E_STATUS=$?
    E2E_PID=""
}

# open_first_album: from the main menu, Enter on MUSIC, on the first artist and on its first
# cover, each screen on view before the next key.
open_first_album() {
    wait_until 20 is_viewable frmTunlaMainForm ||
        fail "the main window never showed: $(tail -n 20 "$E2E_TMP/program.log"); Xvfb $DISPLAY $(kill -0 "$E2E_XVFB" 2>/dev/null && echo runs || echo "has ended"): $(tail -n 5 "$E2E_TMP/xvfb.log")"
    press Return frmTunlaMainForm
    wait_until 10 is_viewable frmArtistList || fail "MUSIC did not open the artist list"
    press Return frmArtistList
    wait_until 10 is_viewable frmAlbumList || fail "Enter on the artist did not open the album grid"
    press Return frmAlbumList
    wait_until 10 is_viewable frmPlayAlbum || fail "Enter on the cover did not open the album screen"
}

# check_log: the program's standard error holds no report of a sanitizer (the tests also run
# against a build with AddressSanitizer and UndefinedBehaviorSanitizer).
check_log() {
    ! grep -Eq "ERROR: AddressSanitizer|runtime error:|LeakSanitizer" "$E2E_TMP/program.log" ||
        fail "sanitizer report: $(head -n 60 "$E2E_TMP/program.log")"
}
