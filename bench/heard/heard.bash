# Shared by bench/heard-gap.sh and the end-to-end test of what is heard: a private PulseAudio
# server with a null sink, its monitor recorded while the real program (or a bare libmpv
# playlist) plays an album cut from one sine, and the analyser's figures. Sourced after
# tests/e2e/lib.bash, with Build set to the build folder. Never touches a sound device: the
# server loads nothing but the null sink and its socket.
# shellcheck shell=bash

Rate=44100
Frequency=440
# Two seconds each unless the script sourcing this says otherwise.
[[ -v SongSamples[@] ]] || SongSamples=(88200 88200 88200 88200 88200)
AlbumSeconds=$(((${SongSamples[*]/%/+}0) / Rate))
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

