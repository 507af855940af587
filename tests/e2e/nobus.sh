#!/usr/bin/env bash
# Without a session bus (a TV box started by systemd or xinit) the program starts none: no
# dbus-launch and no bus daemon outlive it, and standard error says once that MPRIS is off.
source "$(dirname "$0")/lib.bash"

unset DBUS_SESSION_BUS_ADDRESS
# The buses libdbus launches for a program on this display that has none.
launched() {
    local Pid
    for Pid in $(pgrep -f 'dbus-launch --autolaunch|dbus-daemon --syslog-only --fork'); do
        tr '\0' '\n' <"/proc/$Pid/environ" 2>/dev/null | grep -qxF "DISPLAY=$DISPLAY" && echo "$Pid" || true
    done | sort
}

start_xvfb
make_song "$E2E_TMP/music/Artist/Album/01 Song.mp3" 5
write_settings "$E2E_TMP/music"
start_program
open_first_album
wait_until 10 grep -q "MPRIS) is off" "$E2E_TMP/program.log" ||
    fail "no word of MPRIS being off: $(cat "$E2E_TMP/program.log")"
sleep 1 # the player has started, and with it whatever would reach for a bus
for Screen in frmPlayAlbum frmAlbumList frmArtistList frmTunlaMainForm; do
    press Escape "$Screen"
done
wait_exit 5
((E2E_STATUS == 0)) || fail "exit code $E2E_STATUS"
New=$(launched)
[[ -z $New ]] || fail "buses launched for the program: $(ps -o pid,args -p "${New//$'\n'/,}")"
(($(grep -c "MPRIS" "$E2E_TMP/program.log") == 1)) || fail "log: $(cat "$E2E_TMP/program.log")"
echo "nobus: ok"
