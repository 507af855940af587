#!/usr/bin/env bash
# VIDEOS under X: a video on the whole display (its colour at the display's centre), its name as
# the title the desktop sees, its sound heard from a PulseAudio null sink of the test's own (where
# PulseAudio is installed), and Back to its list. Small and short, as software OpenGL is slow.
source "$(dirname "$0")/lib.bash"
Build=$(cd "$(dirname "$E2E_PROGRAM")" && pwd)
Heard=1
for Tool in pulseaudio parec pactl; do
    command -v "$Tool" >/dev/null || Heard=0
done
if ((Heard)); then
    # shellcheck source=bench/heard/heard.bash
    source "$(dirname "$0")/../../bench/heard/heard.bash"
    start_pulse
fi

start_xvfb 800x600
start_bus
mkdir -p "$E2E_TMP/videos/Clips" "$E2E_TMP/music"
ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=0x3060c0:s=320x240:r=10:d=4" \
    -f lavfi -i "sine=frequency=440:duration=4" -c:v libx264 -preset ultrafast \
    -pix_fmt yuv420p -c:a aac -shortest "$E2E_TMP/videos/Clips/Blue clip.mp4"
write_settings "$E2E_TMP/music"
printf '"VideosRoot"="%s"\n' "$E2E_TMP/videos" >>"$E2E_TMP/xdg/tunla/tunla.reg"
((Heard)) && printf 'ao=pulse\n' >"$E2E_TMP/home/tunla/mpv.conf"
start_program

wait_until 20 is_viewable frmTunlaMainForm || fail "the main window never showed"
press Down frmTunlaMainForm
press Return frmTunlaMainForm
wait_until 10 is_viewable frmVideoFolders || fail "VIDEOS did not open its folders"
press Return frmVideoFolders
wait_until 10 is_viewable frmVideoList || fail "Enter on the folder did not open its videos"
((Heard)) && record_start "$E2E_TMP/video.raw"
press Return frmVideoList
wait_until 10 is_viewable frmPlayVideo || fail "Enter on the video did not play it"
wait_until 10 pixel_near 400 300 48 96 192 ||
    fail "the display's centre is not the video's colour: $(pixel_at 400 300)"
title_is() { [[ $(playerctl -p tunla metadata title 2>/dev/null) == "Blue clip" ]]; }
wait_until 10 title_is || fail "the desktop's title: $(playerctl -p tunla metadata 2>&1)"
# Its end goes back to the list.
wait_until 15 has_focus frmVideoList || fail "the video's end did not return to its list"
if ((Heard)); then
    record_stop
    Level=$(ffmpeg -nostdin -f s16le -ar $Rate -ac 2 -i "$E2E_TMP/video.raw" -af astats \
        -f null - 2>&1 | sed -n 's/.*Overall.*//; s/^.*RMS level dB: //p' | tail -n1)
    awk -v L="$Level" 'BEGIN { exit !(L != "" && L != "-inf" && L > -30) }' ||
        fail "the video was not heard (RMS level $Level dB)"
fi
check_log
if ((Heard)); then echo "video: ok (heard at $Level dB RMS)"; else echo "video: ok (not heard: no PulseAudio)"; fi
