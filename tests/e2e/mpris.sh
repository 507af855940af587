#!/usr/bin/env bash
# The desktop's media-player interface with its real client: on a session bus of its own,
# playerctl sees the album's first song play, pauses and resumes it, moves to the next song and
# stops; a playerctl that follows the status hears each change as it happens.
source "$(dirname "$0")/lib.bash"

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
E2E_HELPERS+=($!)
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
