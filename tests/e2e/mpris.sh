#!/usr/bin/env bash
# The desktop's media-player interface with its real client: on a session bus of its own,
# playerctl sees the album's first song play, pauses and resumes it, moves to the next song and
# stops; a playerctl that follows the status hears each change as it happens.
source "$(dirname "$0")/lib.bash"

E2E_BUS=""
E2E_FOLLOW=""
mpris_cleanup() {
    [[ -z $E2E_FOLLOW ]] || stop_process "$E2E_FOLLOW"
    # The program first, so that it never sees its bus go.
    [[ -z $E2E_PID ]] || stop_process "$E2E_PID"
    E2E_PID=""
    [[ -z $E2E_BUS ]] || stop_process "$E2E_BUS"
    e2e_cleanup
}
trap mpris_cleanup EXIT

# A bus that starts no services on demand: nothing but the program and playerctl on it.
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

player() {
    playerctl -p tunla "$@" 2>/dev/null || true
}

status_is() {
    [[ $(player status) == "$1" ]]
}

# now_playing_is ARTIST ALBUM TITLE
now_playing_is() {
    [[ $(player metadata --format '{{artist}}|{{album}}|{{title}}') == "$1|$2|$3" ]]
}

# followed_matches REGEX: the statuses the follower printed, one line each, joined by spaces.
followed_matches() {
    [[ $(tr '\n' ' ' <"$E2E_TMP/followed") =~ $1 ]]
}

expect_status() {
    wait_until 10 status_is "$1" || fail "status '$(player status)' after $2, not $1"
}

start_xvfb
Album="$E2E_TMP/music/Artist/Album"
make_song "$Album/01 First.mp3" 30
make_song "$Album/02 Second.mp3" 30
make_cover "$Album/Folder.jpg" blue
write_settings "$E2E_TMP/music"
start_bus
start_program

open_first_album
expect_status Playing "the album opened"
playerctl -p tunla --follow status >"$E2E_TMP/followed" 2>/dev/null &
E2E_FOLLOW=$!
wait_until 10 followed_matches Playing || fail "the follower never printed the status"
wait_until 10 now_playing_is Artist Album "01 First" ||
    fail "metadata of the first song: $(player metadata)"
[[ $(player metadata mpris:artUrl) == "file://$Album/Folder.jpg" ]] ||
    fail "cover: $(player metadata mpris:artUrl)"

player play-pause
expect_status Paused "play-pause"
player play-pause
expect_status Playing "a second play-pause"

player next
wait_until 10 now_playing_is Artist Album "02 Second" ||
    fail "metadata after next: $(player metadata)"
expect_status Playing "next"

player stop
expect_status Stopped "stop"

wait_until 10 followed_matches 'Playing .*Paused .*Playing .*Stopped' ||
    fail "the follower heard: $(tr '\n' ' ' <"$E2E_TMP/followed")"
! has_ended || fail "the program ended: $(cat "$E2E_TMP/program.log")"
echo "mpris: ok"
