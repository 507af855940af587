#!/usr/bin/env bash
# Without any display server (Qt's offscreen platform, as on a box before its screen is set up)
# the program starts, reads its settings, stays up, and a service manager's stop (SIGTERM) ends
# it cleanly with exit code 0.
set -euo pipefail
tunla=${1:?usage: offscreen.sh PATH_TO_TUNLA}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/music/Artist/Album" "$work/xdg/tunla" "$work/home/tunla"
printf '[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"MusicRoot"="%s"\n' "$work/music" > "$work/xdg/tunla/tunla.reg"
echo "ao=null" > "$work/home/tunla/mpv.conf"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_DIRS="$work/xdg" XDG_CONFIG_HOME="$work/home" XDG_STATE_HOME="$work/state" \
    "$tunla" >"$work/out" 2>&1 &
pid=$!
# Up once the main menu is drawn (the player loads libmpv then), however long that takes on a
# busy machine.
for _ in $(seq 300); do
    grep -q libmpv "/proc/$pid/maps" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null || { echo "tunla exited early:"; cat "$work/out"; exit 1; }
grep -q libmpv "/proc/$pid/maps" || { echo "tunla never drew its main menu:"; cat "$work/out"; exit 1; }
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit code $status after SIGTERM"; cat "$work/out"; exit 1; }
echo "started offscreen and stopped cleanly on SIGTERM"
