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
SERVER_PID=""
SERVER_URL=""
SERVER_PASSWORD="tone & pass"

cleanup() {
    local Pid
    for Pid in "$PLAYER_PID" "$PAREC_PID" "$PULSE_PID" "$SERVER_PID"; do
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

# make_album FOLDER EXT [FROM TO]: the songs (those numbered FROM up to TO, from 0, for one
# album of several cut from the same sine), cut at exact samples from one sine.
make_album() {
    local Codec=(-c:a libmp3lame -write_xing 1) K First=0 Decoded From=${3:-0} To=${4:-${#SongSamples[@]}}
    [[ $2 == wma ]] && Codec=(-c:a wmav2)
    [[ $2 == flac ]] && Codec=(-c:a flac)
    mkdir -p "$1"
    for K in "${!SongSamples[@]}"; do
        if ((K >= From && K < To)); then
            # The LAME header (-write_xing, ffmpeg's default) tells the decoder what to trim.
            ffmpeg -nostdin -loglevel error -y -f lavfi \
                -i "aevalsrc=0.5*sin(2*PI*$Frequency*t):s=$Rate:c=stereo:d=12" \
                -af "atrim=start_sample=$First:end_sample=$((First + SongSamples[K])),asetpts=N/SR/TB" \
                "${Codec[@]}" -b:a 192k \
                "$1/0$((K + 1)) Tone.$2"
            Decoded=$(ffmpeg -nostdin -loglevel error -i "$1/0$((K + 1)) Tone.$2" -f s16le - | wc -c)
            ((Decoded == SongSamples[K] * 4)) ||
                echo "note: $2 song $((K + 1)) decodes to $((Decoded / 4)) samples, not ${SongSamples[K]}" >&2
        fi
        First=$((First + SongSamples[K]))
    done
    make_cover "$1/Folder.jpg" navy
}

# make_gain_album FOLDER: two MP3 songs of one sine at one loudness, of the first two song
# lengths, tagged as ReplayGain tools tag them (libmpv takes a gain only with its peak): the
# first at 0 dB, the second at -6 dB, the album at -3 dB.
make_gain_album() {
    local K Gain First=0
    mkdir -p "$1"
    for K in 0 1; do
        Gain=$((K == 0 ? 0 : -6))
        ffmpeg -nostdin -loglevel error -y -f lavfi \
            -i "aevalsrc=0.5*sin(2*PI*$Frequency*t):s=$Rate:c=stereo:d=12" \
            -af "atrim=start_sample=$First:end_sample=$((First + SongSamples[K])),asetpts=N/SR/TB" \
            -c:a libmp3lame -b:a 192k \
            -metadata REPLAYGAIN_TRACK_GAIN="$Gain.00 dB" -metadata REPLAYGAIN_TRACK_PEAK=0.5 \
            -metadata REPLAYGAIN_ALBUM_GAIN="-3.00 dB" -metadata REPLAYGAIN_ALBUM_PEAK=0.5 \
            "$1/0$((K + 1)) Tone.mp3"
        First=$((First + SongSamples[K]))
    done
}

# analyse NAME RECORDING [start | boundary K]: the worst boundary in ms, with "start" what was not
# heard of the first song, with "boundary K" the break at that boundary alone.
analyse() {
    local Figure=gap Start=()
    [[ ${3:-} == start ]] && Figure=start Start=(--start-name start)
    [[ ${3:-} == boundary ]] && Start=(--boundary "$4")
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

# play_music MUSIC LAST RECORDING [SETTING...]: the program on that music folder, with those
# settings lines beside MusicRoot, from its main menu through the first album (and whatever
# follows it) to the end of the song file LAST, recorded to RECORDING.
play_music() {
    local Music=$1 Last=$2 Recording=$3 Setting Until
    shift 3
    write_settings "$Music"
    for Setting in "$@"; do
        echo "$Setting" >>"$E2E_TMP/xdg/tunla/tunla.reg"
    done
    # The server comes from PULSE_SERVER above: Tunla's mpv.conf may not name one.
    printf 'ao=pulse\n' >"$E2E_TMP/home/tunla/mpv.conf"
    record_start "$Recording"
    start_program
    open_first_album
    Until=$((SECONDS + AlbumSeconds))
    wait_until 60 is_open "$Last" || fail "$Last never played: $(cat "$E2E_TMP/program.log")"
    wait_until 60 album_over "$Last" $Until || fail "$Last never ended"
    record_stop
    stop_process "$E2E_PID"
    E2E_PID=""
}

# play_program EXT: the program, from its main menu to the end of that album's last song.
play_program() {
    local Music="$E2E_TMP/music-$1" Settings=()
    # FLAC songs are listed once the settings name them.
    [[ $1 == flac ]] && Settings=('"SongTypes"="mp3;wma;flac"')
    play_music "$Music" "$Music/Artist/Album/0${#SongSamples[@]} Tone.$1" "$E2E_TMP/tunla-$1.raw" \
        "${Settings[@]}"
}

# play_two_albums: the songs as two MP3 albums of one artist, the first up to song SPLIT, the
# program playing on from one into the other (AfterAlbum NextAlbum), recorded to
# tunla-albums.raw; tunla-bench-playlist plays the same files as one playlist to mpv-albums.raw.
play_two_albums() {
    local Music="$E2E_TMP/music-albums" Count=${#SongSamples[@]}
    make_album "$Music/Artist/Album 1" mp3 0 "$1"
    make_album "$Music/Artist/Album 2" mp3 "$1" "$Count"
    play_music "$Music" "$Music/Artist/Album 2/0$Count Tone.mp3" "$E2E_TMP/tunla-albums.raw" \
        '"AfterAlbum"="NextAlbum"'
    record_start "$E2E_TMP/mpv-albums.raw"
    timeout 60 "$Build/tunla-bench-playlist" "unix:$Socket" "$Music/Artist/Album "*/0*" Tone.mp3" &
    PLAYER_PID=$!
    wait "$PLAYER_PID" || fail "tunla-bench-playlist failed on the two albums"
    PLAYER_PID=""
    record_stop
}

# levels RECORDING: how loud each of the first two songs was heard, "dB dB".
levels() {
    local Heard
    Heard=$("$Build/tunla-bench-heard-levels" --rate $Rate \
        --song-samples "${SongSamples[0]},${SongSamples[1]}" "$1") || fail "no levels in $1"
    echo "$(sed -n 's/^level-1: //p' <<<"$Heard") $(sed -n 's/^level-2: //p' <<<"$Heard")"
}

# start_supysonic MUSIC: Debian's supysonic serving MUSIC on a free port of 127.0.0.1 (user
# "alice", SERVER_PASSWORD), its database in a folder of its own; sets SERVER_URL.
start_supysonic() {
    local Dir="$E2E_TMP/supysonic" Port
    mkdir -p "$Dir"
    printf '[base]\ndatabase_uri = sqlite:///%s/db.sqlite\n[webapp]\ncache_dir = %s/cache\nlog_level = ERROR\nmount_webui = off\n[daemon]\nsocket = %s/daemon.sock\nrun_watcher = no\n' \
        "$Dir" "$Dir" "$Dir" >"$Dir/supysonic.conf"
    (cd "$Dir" && supysonic-cli user add alice -p "$SERVER_PASSWORD" &&
        supysonic-cli folder add Music "$1" && supysonic-cli folder scan Music) \
        >"$Dir/cli.log" 2>&1 || fail "supysonic-cli failed: $(cat "$Dir/cli.log")"
    Port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    (cd "$Dir" && exec timeout 600 supysonic-server -S waitress -h 127.0.0.1 -p "$Port") \
        >"$Dir/server.log" 2>&1 &
    SERVER_PID=$!
    SERVER_URL="http://127.0.0.1:$Port"
    wait_until 30 server_answers || fail "supysonic did not start: $(cat "$Dir/server.log")"
}

server_answers() {
    /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1] + "/rest/ping.view", timeout=1)' \
        "$SERVER_URL" 2>/dev/null
}

# server_stream_urls: the stream addresses of the server's first album's songs, in order, signed
# in with the hex-encoded password (supysonic takes no token), as the program's are.
server_stream_urls() {
    /usr/bin/python3 - "$SERVER_URL" alice "$SERVER_PASSWORD" <<'PY'
import json, sys, urllib.parse, urllib.request
url, user, password = sys.argv[1:4]
auth = "u=%s&p=enc:%s&v=1.13.0&c=tunla&f=json" % (urllib.parse.quote(user), password.encode().hex())
def call(method, **params):
    query = urllib.parse.urlencode(params)
    with urllib.request.urlopen("%s/rest/%s?%s&%s" % (url, method, query, auth)) as answer:
        return json.load(answer)["subsonic-response"]
artist = call("getIndexes")["indexes"]["index"][0]["artist"][0]["id"]
album = call("getMusicDirectory", id=artist)["directory"]["child"][0]["id"]
songs = sorted(call("getMusicDirectory", id=album)["directory"]["child"], key=lambda c: c["path"])
for song in songs:
    print("%s/rest/stream?id=%s&format=raw&%s" % (url, urllib.parse.quote(song["id"]), auth))
PY
}

# play_server_playlist: the bare libmpv playlist of the server's album, as streams.
play_server_playlist() {
    local Urls
    readarray -t Urls < <(server_stream_urls)
    ((${#Urls[@]} == ${#SongSamples[@]})) || fail "the server lists ${#Urls[@]} songs"
    record_start "$E2E_TMP/mpv-server.raw"
    timeout 60 "$Build/tunla-bench-playlist" "unix:$Socket" "${Urls[@]}" &
    PLAYER_PID=$!
    wait "$PLAYER_PID" || fail "tunla-bench-playlist failed on the server's album"
    PLAYER_PID=""
    record_stop
}

# play_server_program: the program on the server's library, from its main menu to the end of
# the album (its streams are no files to watch for: the album's length, and a margin).
play_server_program() {
    mkdir -p "$E2E_TMP/xdg/tunla" "$E2E_TMP/home/tunla"
    printf '[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"ServerUrl"="%s"\n"ServerUser"="alice"\n"ServerPassword"="%s"\n' \
        "$SERVER_URL" "$SERVER_PASSWORD" >"$E2E_TMP/xdg/tunla/tunla.reg"
    chmod 600 "$E2E_TMP/xdg/tunla/tunla.reg"
    printf 'ao=pulse\n' >"$E2E_TMP/home/tunla/mpv.conf"
    record_start "$E2E_TMP/tunla-server.raw"
    start_program
    open_first_album
    sleep $((AlbumSeconds + 2))
    record_stop
    stop_process "$E2E_PID"
    E2E_PID=""
}
