#!/usr/bin/env bash
# The state folder ($XDG_STATE_HOME) on a file server that stops answering (the test file
# system, tunla-slowfs): Escape on the main menu, and SIGTERM, each end the program all the same,
# once it has saved what it could; the write the server holds is left behind.
source "$(dirname "$0")/lib.bash"

make_song "$E2E_TMP/music/Artist/Album/Song.mp3" 30
mkdir -p "$E2E_TMP/state"
mount_slow_share "$E2E_TMP/state"
E2E_STATE_HOME="$E2E_SHARE"
start_xvfb
write_settings "$E2E_TMP/music"

for How in Escape SIGTERM; do
    echo "$How while the state folder hangs"
    share_control 0
    start_program
    open_first_album
    wait_until 10 test -s "$E2E_SHARE/tunla/state" || fail "the state was never written ($How)"
    share_control hang
    # The song plays on meanwhile, so that the end has a newer position to save.
    sleep 2
    if [[ $How == Escape ]]; then
        press Escape frmPlayAlbum
        press Escape frmAlbumList
        press Escape frmArtistList
        press Escape frmTunlaMainForm
    else
        kill -TERM "$E2E_PID"
    fi
    wait_until 10 has_ended || fail "the program did not end ($How) while the state folder hung"
    share_control 0
    wait_exit 20
    ((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS ($How): $(cat "$E2E_TMP/program.log")"
    check_log
done
echo "stateshare: ok"
