#!/usr/bin/env bash
# SIGTERM while the start-up error box is up (a MusicRoot that is not text) ends the program
# with exit code 0, as it does on any screen.
source "$(dirname "$0")/lib.bash"

start_xvfb
make_song "$E2E_TMP/music/Artist/Album/Song.mp3" 1
write_settings "$E2E_TMP/music"
printf '[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"MusicRoot"=dword:00000001\n' \
    >"$E2E_TMP/xdg/tunla/tunla.reg"
start_program

wait_until 20 is_viewable Tunla || fail "the error box never showed"
kill -TERM "$E2E_PID"
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS after SIGTERM: $(cat "$E2E_TMP/program.log")"
echo "stoperrorbox: ok"
