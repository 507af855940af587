#!/usr/bin/env bash
# The remote's keymap sends, for arrows, OK, Back, the channel and number buttons, the play
# buttons, shuffle, repeat and sleep, exactly the keys Tunla reads, each scan code once.
set -euo pipefail
keymap="$(dirname "$0")/../docs/remote/tunla-rc6-mce.toml"
# Lines of the scancodes table: 0x800f041e = "KEY_UP"  # comment
mapfile -t entries < <(sed -n '/^\[protocols.scancodes\]/,/^\[/p' "$keymap" |
    sed -n 's/^\(0x[0-9a-fA-F]*\) *= *"\(KEY_[A-Z0-9_]*\)".*/\1 \2/p')
[ ${#entries[@]} -gt 0 ] || { echo "no scan codes in $keymap"; exit 1; }
codes=$(printf '%s\n' "${entries[@]}" | cut -d' ' -f1 | tr 'A-F' 'a-f' | sort)
[ "$(uniq <<<"$codes" | wc -l)" -eq "$(wc -l <<<"$codes")" ] || { echo "a scan code appears twice"; exit 1; }
keys=$(printf '%s\n' "${entries[@]}" | cut -d' ' -f2)
wanted=(KEY_UP KEY_DOWN KEY_LEFT KEY_RIGHT KEY_ENTER KEY_ESC KEY_PAGEUP KEY_PAGEDOWN
        KEY_0 KEY_1 KEY_2 KEY_3 KEY_4 KEY_5 KEY_6 KEY_7 KEY_8 KEY_9
        KEY_PLAYPAUSE KEY_PLAYCD KEY_PAUSECD KEY_STOPCD KEY_NEXTSONG KEY_PREVIOUSSONG
        KEY_FASTFORWARD KEY_REWIND KEY_VOLUMEUP KEY_VOLUMEDOWN KEY_MUTE KEY_F7 KEY_F8 KEY_F9)
for key in "${wanted[@]}"; do
    grep -qx "$key" <<<"$keys" || { echo "keymap lacks $key"; exit 1; }
done
# X and libinput deliver KEY_STOP as Cancel, which Tunla takes for Back.
if grep -qx KEY_STOP <<<"$keys"; then echo "keymap sends KEY_STOP, which X turns into Back"; exit 1; fi
# Codes above 255 never reach programs under X (KEY_OK, KEY_SELECT, KEY_NEXT...).
for key in KEY_OK KEY_SELECT KEY_NEXT KEY_PREVIOUS KEY_SHUFFLE KEY_MEDIA_REPEAT KEY_RED \
           KEY_CHANNELUP KEY_CHANNELDOWN KEY_NUMERIC_0 KEY_NUMERIC_1 KEY_NUMERIC_9; do
    if grep -qx "$key" <<<"$keys"; then echo "keymap sends $key, which X cannot deliver"; exit 1; fi
done
echo "keymap sends ${wanted[*]}, each scan code once"
