#!/usr/bin/env bash
# A service manager's stop (SIGTERM) ends the program with exit code 0 whatever screen is on
# view, here the album screen while a song plays.
source "$(dirname "$0")/lib.bash"

start_xvfb
make_song "$E2E_TMP/music/Artist/Album/01 Long.mp3" 20
make_cover "$E2E_TMP/music/Artist/Album/Folder.jpg" blue
write_settings "$E2E_TMP/music"
start_program

open_first_album

kill -TERM "$E2E_PID"
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS after SIGTERM: $(cat "$E2E_TMP/program.log")"
echo "stop: ok"
