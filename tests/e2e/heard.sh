#!/usr/bin/env bash
# What is heard of an album, recorded from a PulseAudio null sink of the test's own: its first
# song from its first sample (no click), no break where one song runs into the next, and its
# last song to its end.
source "$(dirname "$0")/lib.bash"
Build=$(cd "$(dirname "$E2E_PROGRAM")" && pwd)
SongSamples=(44100 44100 44100) # one second each
# shellcheck source=bench/heard/heard.bash
source "$(dirname "$0")/../../bench/heard/heard.bash"

for Tool in pulseaudio parec pactl; do
    command -v "$Tool" >/dev/null || skip "$Tool is missing"
done
[[ -x $Build/tunla-bench-heard-gap ]] || skip "the analyser was not built"

start_pulse
start_xvfb
make_album "$E2E_TMP/music-mp3/Artist/Album" mp3
play_program mp3

# The analyser fails when the album was not heard to its end.
Figures=$("$Build/tunla-bench-heard-gap" --rate $Rate --frequency $Frequency \
    --song-samples "$(IFS=,; echo "${SongSamples[*]}")" --name gap --start-name start \
    "$E2E_TMP/tunla-mp3.raw" 2>"$E2E_TMP/analysis.log") ||
    fail "$(cat "$E2E_TMP/analysis.log")"
Lost=$(sed -n 's/^start: //p' <<<"$Figures")
Worst=$(sed -n 's/^gap: //p' <<<"$Figures")
! grep -q "click" "$E2E_TMP/analysis.log" ||
    fail "the first song starts mid-wave: $(cat "$E2E_TMP/analysis.log")"
awk -v S="$Lost" 'BEGIN { exit !(S != "" && S <= 1) }' ||
    fail "$Lost ms of the first song not heard: $(cat "$E2E_TMP/analysis.log")"
awk -v G="$Worst" 'BEGIN { exit !(G != "" && G <= 2) }' ||
    fail "a $Worst ms break between songs: $(cat "$E2E_TMP/analysis.log")"
check_log
echo "heard: ok (first song short by $Lost ms, worst boundary $Worst ms)"

# The same album from a music server, as streams read ahead one into the next.
if ! command -v supysonic-server >/dev/null; then
    echo "heard: the server's album is not tried (supysonic is missing)"
    exit 0
fi
start_supysonic "$E2E_TMP/music-mp3"
play_server_program
Figures=$("$Build/tunla-bench-heard-gap" --rate $Rate --frequency $Frequency \
    --song-samples "$(IFS=,; echo "${SongSamples[*]}")" --name gap \
    "$E2E_TMP/tunla-server.raw" 2>"$E2E_TMP/analysis.log") ||
    fail "the server's album: $(cat "$E2E_TMP/analysis.log"); $(tail -n 20 "$E2E_TMP/program.log")"
Worst=$(sed -n 's/^gap: //p' <<<"$Figures")
awk -v G="$Worst" 'BEGIN { exit !(G != "" && G <= 2) }' ||
    fail "a $Worst ms break between the server's songs: $(cat "$E2E_TMP/analysis.log")"
check_log
echo "heard: the server's album ok (worst boundary $Worst ms)"
