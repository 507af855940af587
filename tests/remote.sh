#!/usr/bin/env bash
# The remote's keymap sends, for arrows, OK and Back, exactly the keys Tunla reads, each scan
# code once.
set -euo pipefail
keymap="$(dirname "$0")/../docs/remote/tunla-rc6-mce.toml"
# Lines of the scancodes table: 0x800f041e = "KEY_UP"  # comment
mapfile -t entries < <(sed -n '/^\[protocols.scancodes\]/,/^\[/p' "$keymap" |
    sed -n 's/^\(0x[0-9a-fA-F]*\) *= *"\(KEY_[A-Z0-9_]*\)".*/\1 \2/p')
[ ${#entries[@]} -gt 0 ] || { echo "no scan codes in $keymap"; exit 1; }
codes=$(printf '%s\n' "${entries[@]}" | cut -d' ' -f1 | sort)
[ "$(uniq <<<"$codes" | wc -l)" -eq "$(wc -l <<<"$codes")" ] || { echo "a scan code appears twice"; exit 1; }
keys=$(printf '%s\n' "${entries[@]}" | cut -d' ' -f2)
for key in KEY_UP KEY_DOWN KEY_LEFT KEY_RIGHT KEY_ENTER KEY_ESC; do
    grep -qx "$key" <<<"$keys" || { echo "keymap lacks $key"; exit 1; }
done
echo "keymap sends KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER and KEY_ESC"
