#!/usr/bin/env bash
# The gap heard between the songs of an album, in real time: a private PulseAudio server with a
# null sink, its monitor recorded while the real program plays an album of five songs cut from
# one sine (driven by keys under Xvfb), and again while a bare libmpv plays the same files as one
# playlist. MP3 (LAME header, so the decoder trims its delay and padding), WMA and FLAC albums;
# the same MP3 songs as two albums, the program going on from one into the next (AfterAlbum
# NextAlbum), the break at the boundary between them; and the MP3 album from a music server
# (Debian's supysonic) as streams.
#
#   bash bench/heard-gap.sh BUILD_DIR
#
# Figures go to stdout as "name: value" (milliseconds of the worst boundary); the rest to stderr.
# Never touches a sound device (bench/heard/heard.bash).
Build=$(cd "${1:?the build folder}" && pwd)
Here=$(cd "$(dirname "$0")" && pwd)
# The end-to-end helpers: Xvfb, settings folders, keys, bounded waits, and the cleanup on exit.
# shellcheck source=tests/e2e/lib.bash
source "$Here/../tests/e2e/lib.bash" "$Build/tunla"

for Tool in pulseaudio parec pactl ffmpeg Xvfb xdotool; do
    command -v "$Tool" >/dev/null || fail "$Tool is missing (scripts/deps installs it)"
done
for Program in tunla tunla-bench-playlist tunla-bench-heard-gap tunla-bench-heard-levels; do
    [[ -x $Build/$Program ]] || fail "$Build/$Program is missing: build first"
done

# shellcheck source=bench/heard/heard.bash
source "$Here/heard/heard.bash"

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
# Three songs, then two: the boundary between the albums is the third.
play_two_albums 3
Figure[albums-tunla]=$(analyse "Tunla, two albums" "$E2E_TMP/tunla-albums.raw" boundary 3) ||
    fail "no figure"
Figure[albums-mpv]=$(analyse "mpv playlist, two albums" "$E2E_TMP/mpv-albums.raw" boundary 3) ||
    fail "no figure"
# The MP3 album again, from a music server (Debian's supysonic), as streams.
command -v supysonic-server >/dev/null || fail "supysonic is missing (scripts/deps installs it)"
start_supysonic "$E2E_TMP/music-mp3"
play_server_playlist
Figure[mpv-server]=$(analyse "mpv playlist, server" "$E2E_TMP/mpv-server.raw") || fail "no figure"
play_server_program
Figure[tunla-server]=$(analyse "Tunla, server" "$E2E_TMP/tunla-server.raw") || fail "no figure"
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
echo "album-boundary-gap-heard-ms: ${Figure[albums-tunla]}"
echo "album-boundary-gap-heard-mpv-playlist-ms: ${Figure[albums-mpv]}"
echo "server-song-gap-heard-ms: ${Figure[tunla-server]}"
echo "server-song-gap-heard-mpv-playlist-ms: ${Figure[mpv-server]}"
echo "first-song-heard-ms-lost: ${Figure[start-tunla]}"
echo "first-song-heard-mpv-playlist-ms-lost: ${Figure[start-mpv]}"
