#!/usr/bin/env bash
# A music server that does not answer (the tests' own hostile server, as it stays silent): the
# real program shows the artist list at once, waits as it does for a file server, and ends at
# once on Escape from the main menu although its request to the server still waits; a server
# that answers with an error puts one line on the artist list; the password is never printed.
source "$(dirname "$0")/lib.bash"
Build=$(cd "$(dirname "$E2E_PROGRAM")" && pwd)
[[ -x /usr/bin/python3 && -f $Build/tunla-hostile-server.py ]] || skip "the hostile server is missing"

/usr/bin/python3 "$Build/tunla-hostile-server.py" "$E2E_TMP/requests" >"$E2E_TMP/port" 2>/dev/null &
E2E_HELPERS+=($!)
wait_until 10 test -s "$E2E_TMP/port" || fail "the hostile server did not start"
Port=$(head -n1 "$E2E_TMP/port")
Password="never shown"

# start_on MODE: the program on the hostile server's way of answering MODE.
start_on() {
    mkdir -p "$E2E_TMP/xdg/tunla" "$E2E_TMP/home/tunla"
    printf '[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"ServerUrl"="http://127.0.0.1:%s/%s"\n"ServerUser"="tester"\n"ServerPassword"="%s"\n' \
        "$Port" "$1" "$Password" >"$E2E_TMP/xdg/tunla/tunla.reg"
    echo "ao=null" >"$E2E_TMP/home/tunla/mpv.conf"
    start_program
    wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
}

start_xvfb

echo "a silent server: the artist list waits, Back and the exit do not"
start_on silent
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC showed nothing while the server was silent"
sleep 2.5 # past "not answering"
press Escape frmArtistList
wait_until 10 is_unmapped frmArtistList || fail "Back did not leave the waiting artist list"
press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "the program ended with $E2E_STATUS: $(tail -n 20 "$E2E_TMP/program.log")"
grep -q "/silent/rest/ping" "$E2E_TMP/requests" || fail "the server was never asked"
check_log

echo "a server that refuses the password: the program carries on"
start_on error40
press Return frmTunlaMainForm
wait_until 10 is_viewable frmArtistList || fail "MUSIC did not open the artist list"
press Return frmArtistList # on the empty list: nothing opens
sleep 0.5
! is_viewable frmAlbumList || fail "Enter on the empty list opened the grid"
press Escape frmArtistList
press Escape frmTunlaMainForm
wait_exit 5
((E2E_STATUS == 0)) || fail "the program ended with $E2E_STATUS"
! grep -qF "$Password" "$E2E_TMP/program.log" || fail "the password was printed"
! grep -qF "$(printf '%s' "$Password" | od -An -tx1 | tr -d ' \n')" "$E2E_TMP/program.log" ||
    fail "the hex password was printed"
check_log
echo "server: ok"
