#!/usr/bin/env bash
# The remote's keymap sends, for arrows, OK and Back, exactly the keys Tunla reads.
set -euo pipefail
python3 - "$(dirname "$0")/../docs/remote/tunla-rc6-mce.toml" <<'PY'
import sys, tomllib
with open(sys.argv[1], "rb") as f:
    keymap = tomllib.load(f)
codes = keymap["protocols"][0]["scancodes"]
keys = set(codes.values())
needed = {"KEY_UP", "KEY_DOWN", "KEY_LEFT", "KEY_RIGHT", "KEY_ENTER", "KEY_ESC"}
missing = needed - keys
assert not missing, f"keymap lacks {sorted(missing)}"
assert len(codes) == len(set(codes)), "a scan code appears twice"
print("keymap sends", ", ".join(sorted(needed)))
PY
