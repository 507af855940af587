#!/usr/bin/env bash
# What is heard of an album, recorded from a PulseAudio null sink of the test's own: its first
# song from its first sample (no click), no break where one song runs into the next, and its
# last song to its end; no break either where the next album follows it (AfterAlbum); the
# loudness ReplayGain gives each song, as its tags say; and the first album again from a music
# server, its songs streamed.
source "$(dirname "$0")/lib.bash"
Build=$(cd "$(dirname "$E2E_PROGRAM")" && pwd)
SongSamples=(44100 44100 44100) # one second each
# shellcheck source=bench/heard/heard.bash
source "$(dirname "$0")/../../bench/heard/heard.bash"

for Tool in pulseaudio parec pactl ffmpeg; do
    command -v "$Tool" >/dev/null || skip "$Tool is missing"
done
for Analyser in tunla-bench-heard-gap tunla-bench-heard-levels tunla-bench-playlist; do
    [[ -x $Build/$Analyser ]] || skip "$Analyser was not built"
done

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

# The next album follows the first without a break: within 2 ms of mpv's own playlist.
play_two_albums 2
AlbumGap=$(analyse "Tunla, two albums" "$E2E_TMP/tunla-albums.raw" boundary 2 2>/dev/null)
MpvGap=$(analyse "mpv playlist, two albums" "$E2E_TMP/mpv-albums.raw" boundary 2 2>/dev/null)
awk -v G="$AlbumGap" -v M="$MpvGap" 'BEGIN { exit !(G != "" && M != "" && G <= M + 2) }' ||
    fail "a $AlbumGap ms break between the albums (mpv's playlist: $MpvGap ms)"
check_log

# Track gain: the second song 6 dB below the first; album gain: both alike.
make_gain_album "$E2E_TMP/music-gain/Artist/Album"
for Mode in Track Album; do
    play_music "$E2E_TMP/music-gain" "$E2E_TMP/music-gain/Artist/Album/02 Tone.mp3" \
        "$E2E_TMP/gain-$Mode.raw" "\"ReplayGain\"=\"$Mode\""
    read -r First Second < <(levels "$E2E_TMP/gain-$Mode.raw")
    Apart=$(awk -v A="$First" -v B="$Second" 'BEGIN { printf "%.2f", A - B }')
    Wanted=$([[ $Mode == Track ]] && echo 6 || echo 0)
    awk -v D="$Apart" -v W="$Wanted" 'BEGIN { exit !(D >= W - 0.5 && D <= W + 0.5) }' ||
        fail "$Mode gain: the songs $Apart dB apart ($First, $Second dB), not $Wanted"
    eval "Apart$Mode=$Apart"
done
check_log
echo "heard: ok (first song short by $Lost ms, worst boundary $Worst ms, between albums" \
    "$AlbumGap ms against mpv's $MpvGap ms, track gain $ApartTrack dB apart, album gain $ApartAlbum dB)"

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
