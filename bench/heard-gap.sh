#!/usr/bin/env bash
# The gap heard between the songs of an album, in real time: a private PulseAudio server with a
# null sink, its monitor recorded while the real program plays an album of five songs cut from
# one sine (driven by keys under Xvfb), and again while a bare libmpv plays the same files as one
# playlist. MP3 (LAME header, so the decoder trims its delay and padding), WMA and FLAC albums.
#
#   bash bench/heard-gap.sh BUILD_DIR
#
# Figures go to stdout as "name: value" (milliseconds of the worst boundary); the rest to stderr.
# Never touches a sound device: the server loads nothing but the null sink and its socket.
Build=$(cd "${1:?the build folder}" && pwd)
Here=$(cd "$(dirname "$0")" && pwd)
# The end-to-end helpers: Xvfb, settings folders, keys, bounded waits, and the cleanup on exit.
# shellcheck source=tests/e2e/lib.bash
source "$Here/../tests/e2e/lib.bash" "$Build/tunla"

for Tool in pulseaudio parec pactl ffmpeg Xvfb xdotool; do
    command -v "$Tool" >/dev/null || fail "$Tool is missing (scripts/deps installs it)"
done
for Program in tunla tunla-bench-playlist tunla-bench-heard-gap; do
    [[ -x $Build/$Program ]] || fail "$Build/$Program is missing: build first"
done

Rate=44100
Frequency=440
SongSamples=(88200 88200 88200 88200 88200) # two seconds each
AlbumSeconds=10
Pulse="$E2E_TMP/pulse"
Socket="$Pulse/native"
PULSE_PID=""
PAREC_PID=""
PLAYER_PID=""

cleanup() {
    local Pid
    for Pid in "$PLAYER_PID" "$PAREC_PID" "$PULSE_PID"; do
        [[ -z $Pid ]] || stop_process "$Pid"
    done
    e2e_cleanup
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The server and every client find each other through this socket only, and never start a
# server of their own.
mkdir -p "$Pulse/home"
echo "autospawn = no" >"$Pulse/client.conf"
export PULSE_SERVER="unix:$Socket" PULSE_CLIENTCONFIG="$Pulse/client.conf"
export PULSE_RUNTIME_PATH="$Pulse" PULSE_STATE_PATH="$Pulse/home"

start_pulse() {
    cat >"$Pulse/server.pa" <<EOF
load-module module-null-sink sink_name=bench rate=$Rate channels=2 format=s16le
load-module module-native-protocol-unix socket=$Socket auth-anonymous=1
set-default-sink bench
EOF
    # -n: no default script, so no sound device is ever opened; the timeout bounds its life even
    # when this script is killed.
    env -u DISPLAY HOME="$Pulse/home" XDG_RUNTIME_DIR="$Pulse" DBUS_SESSION_BUS_ADDRESS=disabled: \
        timeout 180 pulseaudio --system=false -n -F "$Pulse/server.pa" --daemonize=no \
        --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no --disable-shm=yes \
        --log-target=stderr 2>"$Pulse/server.log" &
    PULSE_PID=$!
    wait_until 10 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(cat "$Pulse/server.log")"
}

# record_start FILE: records the null sink's monitor from now on, its silence included.
# A null sink renders as far ahead as its clients allow, two seconds when none asks; a monitor
# asking for 10 ms keeps it rendering in real time, as a sound card plays.
record_start() {
    parec --latency-msec=10 --device=bench.monitor --format=s16le --rate=$Rate --channels=2 --raw >"$1" &
    PAREC_PID=$!
    wait_until 10 test -s "$1" || fail "parec records nothing"
}

# record_stop: once what the player still holds in its buffers has been heard.
record_stop() {
    sleep 1
    stop_process "$PAREC_PID"
    PAREC_PID=""
}

# make_album FOLDER EXT: the five songs, cut at exact samples from one sine.
make_album() {
    local Codec=(-c:a libmp3lame -write_xing 1) K First=0 Decoded
    [[ $2 == wma ]] && Codec=(-c:a wmav2)
    [[ $2 == flac ]] && Codec=(-c:a flac)
    mkdir -p "$1"
    for K in "${!SongSamples[@]}"; do
        # The LAME header (-write_xing, ffmpeg's default) tells the decoder what to trim.
        ffmpeg -nostdin -loglevel error -y -f lavfi \
            -i "aevalsrc=0.5*sin(2*PI*$Frequency*t):s=$Rate:c=stereo:d=12" \
            -af "atrim=start_sample=$First:end_sample=$((First + SongSamples[K])),asetpts=N/SR/TB" \
            "${Codec[@]}" -b:a 192k \
            "$1/0$((K + 1)) Tone.$2"
        First=$((First + SongSamples[K]))
        Decoded=$(ffmpeg -nostdin -loglevel error -i "$1/0$((K + 1)) Tone.$2" -f s16le - | wc -c)
        ((Decoded == SongSamples[K] * 4)) ||
            echo "note: $2 song $((K + 1)) decodes to $((Decoded / 4)) samples, not ${SongSamples[K]}" >&2
    done
    make_cover "$1/Folder.jpg" navy
}

# analyse NAME RECORDING [start]: the worst boundary in ms, or with "start" what was not heard
# of the first song.
analyse() {
    local Figure=gap Start=()
    [[ ${3:-} == start ]] && Figure=start Start=(--start-name start)
    [[ $Figure == gap ]] && echo "$1:" >&2
    "$Build/tunla-bench-heard-gap" --rate $Rate --frequency $Frequency \
        --song-samples "$(IFS=,; echo "${SongSamples[*]}")" --name gap "${Start[@]}" "$2" \
        2>"$E2E_TMP/analysis.log" | sed -n "s/^$Figure: //p"
    if [[ $Figure == gap ]]; then cat "$E2E_TMP/analysis.log" >&2; else grep -i "click\|whole" "$E2E_TMP/analysis.log" | sed "s/^/$1: /" >&2 || true; fi
}

# play_playlist EXT: the bare libmpv playlist of that album.
play_playlist() {
    local Album="$E2E_TMP/music-$1/Artist/Album"
    record_start "$E2E_TMP/mpv-$1.raw"
    timeout 60 "$Build/tunla-bench-playlist" "unix:$Socket" "$Album"/0*" Tone.$1" &
    PLAYER_PID=$!
    wait "$PLAYER_PID" || fail "tunla-bench-playlist failed on the $1 album"
    PLAYER_PID=""
    record_stop
}

# album_over PATH UNTIL: the program no longer holds PATH open, and the album could have played
# to its end (a player reading ahead may open and close a file before it plays it).
album_over() { ((SECONDS >= $2)) && ! is_open "$1"; }

# play_program EXT: the program, from its main menu to the end of that album's last song.
play_program() {
    local Music="$E2E_TMP/music-$1" Last Until
    Last="$Music/Artist/Album/0${#SongSamples[@]} Tone.$1"
    write_settings "$Music"
    # FLAC songs are listed once the settings name them.
    [[ $1 == flac ]] && echo '"SongTypes"="mp3;wma;flac"' >>"$E2E_TMP/xdg/tunla/tunla.reg"
    # The server comes from PULSE_SERVER above: Tunla's mpv.conf may not name one.
    printf 'ao=pulse\n' >"$E2E_TMP/home/tunla/mpv.conf"
    record_start "$E2E_TMP/tunla-$1.raw"
    start_program
    open_first_album
    Until=$((SECONDS + AlbumSeconds))
    wait_until 60 is_open "$Last" || fail "the last $1 song never played: $(cat "$E2E_TMP/program.log")"
    wait_until 60 album_over "$Last" $Until || fail "the last $1 song never ended"
    record_stop
    stop_process "$E2E_PID"
    E2E_PID=""
}

start_pulse
start_xvfb
for Ext in mp3 wma flac; do
    make_album "$E2E_TMP/music-$Ext/Artist/Album" $Ext
done
declare -A Figure
for Ext in mp3 wma flac; do
    play_playlist $Ext
    Figure[mpv-$Ext]=$(analyse "mpv playlist, $Ext" "$E2E_TMP/mpv-$Ext.raw") || fail "no figure"
    play_program $Ext
    Figure[tunla-$Ext]=$(analyse "Tunla, $Ext" "$E2E_TMP/tunla-$Ext.raw") || fail "no figure"
done
# Each program's first song is the first it plays, from a stream its audio output opens anew.
Figure[start-mpv]=$(analyse "mpv playlist" "$E2E_TMP/mpv-mp3.raw" start)
Figure[start-tunla]=$(analyse "Tunla" "$E2E_TMP/tunla-mp3.raw" start)

# The MP3 album is the headline: its files carry what a decoder needs to play them gapless.
# ffmpeg's WMA encoder ends every file with some 40 ms of near silence of its own, which both
# players play as it is.
echo "song-gap-heard-ms: ${Figure[tunla-mp3]}"
echo "song-gap-heard-mpv-playlist-ms: ${Figure[mpv-mp3]}"
echo "song-gap-heard-wma-ms: ${Figure[tunla-wma]}"
echo "song-gap-heard-wma-mpv-playlist-ms: ${Figure[mpv-wma]}"
echo "song-gap-heard-flac-ms: ${Figure[tunla-flac]}"
echo "song-gap-heard-flac-mpv-playlist-ms: ${Figure[mpv-flac]}"
echo "first-song-heard-ms-lost: ${Figure[start-tunla]}"
echo "first-song-heard-mpv-playlist-ms-lost: ${Figure[start-mpv]}"
