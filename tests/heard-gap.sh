#!/usr/bin/env bash
# The heard-gap analyser on recordings with known breaks: five songs cut from one sine, with
# silences or lost samples put between them, silence before and after as a recording has; and
# the levels analyser on songs of known loudness.
set -euo pipefail
Analyser=${1:?the path of tunla-bench-heard-gap}
Levels=${2:?the path of tunla-bench-heard-levels}
Tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunla-heard-gap.XXXXXX")
trap 'rm -rf "$Tmp"' EXIT

Rate=44100
Song=22050 # samples of each song
Frame=4    # bytes of one stereo s16le sample
ffmpeg -nostdin -loglevel error -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t):s=$Rate:c=stereo:d=3" \
    -f s16le -c:a pcm_s16le "$Tmp/sine.raw"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

silence() { head -c $(($1 * Frame)) /dev/zero; }

# part FIRST COUNT: COUNT samples of the sine from sample FIRST on.
part() { dd if="$Tmp/sine.raw" iflag=skip_bytes,count_bytes skip=$(($1 * Frame)) count=$(($2 * Frame)) bs=65536 status=none; }

# album BREAK BREAK BREAK BREAK: the five songs, each boundary followed by BREAK: N samples of
# silence (the tone resumes where it stopped), or jN (N samples of the tone lost, no silence).
album() {
    local At=0 K
    silence 8820
    for K in 0 1 2 3 4; do
        part $At $Song
        At=$((At + Song))
        ((K < 4)) || break
        case ${1:-0} in
        j*) At=$((At + ${1#j})) ;;
        *) silence "${1:-0}" ;;
        esac
        shift
    done
    silence 13230
}

# expect NAME LOW HIGH BREAKS...: the worst boundary the analyser reports lies in [LOW, HIGH] ms.
expect() {
    local Name=$1 Low=$2 High=$3 Figure
    shift 3
    album "$@" >"$Tmp/$Name.raw"
    Figure=$("$Analyser" --frequency 440 --song-samples $Song,$Song,$Song,$Song,$Song \
        --name worst "$Tmp/$Name.raw" 2>"$Tmp/$Name.log") || fail "$Name: $(cat "$Tmp/$Name.log")"
    [[ $Figure =~ ^worst:\ ([0-9.]+)$ ]] || fail "$Name: printed '$Figure'"
    awk -v V="${BASH_REMATCH[1]}" -v L="$Low" -v H="$High" 'BEGIN { exit !(V >= L && V <= H) }' ||
        fail "$Name: worst boundary ${BASH_REMATCH[1]} ms, not in [$Low, $High]: $(cat "$Tmp/$Name.log")"
}

# 1 ms is 44.1 samples; a break is measured from its first odd sample to its last.
expect seamless 0 0 0 0 0 0
expect short-silence 0.95 1.15 0 44 0 0
expect five-ms-at-one-boundary 4.95 5.15 0 0 220 0
expect twenty-ms-everywhere 19.95 20.15 882 882 882 882
expect worst-of-several 19.95 20.15 220 882 44 0
# A quarter of a period lost: no silence, but a click at boundary 3.
expect jump 0 0.1 0 0 j25 0
grep -q "boundary 3: .*a jump (click)" "$Tmp/jump.log" || fail "the jump went unnoticed: $(cat "$Tmp/jump.log")"
grep -q "boundary 1: 0.00 ms (seamless)" "$Tmp/jump.log" || fail "a seamless boundary: $(cat "$Tmp/jump.log")"

# One boundary's break alone: the third of the worst case above.
album 220 882 44 0 >"$Tmp/third.raw"
[[ $("$Analyser" --frequency 440 --song-samples $Song,$Song,$Song,$Song,$Song --boundary 3 \
    --name third "$Tmp/third.raw" 2>/dev/null) =~ ^third:\ (0\.9[5-9]|1\.0[0-9]|1\.1[0-5])$ ]] ||
    fail "boundary 3 is not the 1 ms break"

# Two songs of one sine, the second at half its amplitude: 6.02 dB apart.
ffmpeg -nostdin -loglevel error -f lavfi -i "aevalsrc=0.25*sin(2*PI*440*t):s=$Rate:c=stereo:d=1" \
    -f s16le -c:a pcm_s16le "$Tmp/quiet.raw"
{ silence 8820; part 0 $Song; dd if="$Tmp/quiet.raw" iflag=count_bytes count=$((Song * Frame)) \
    status=none; silence 8820; } >"$Tmp/levels.raw"
Heard=$("$Levels" --song-samples $Song,$Song "$Tmp/levels.raw") || fail "no levels"
awk -v A="$(sed -n 's/^level-1: //p' <<<"$Heard")" -v B="$(sed -n 's/^level-2: //p' <<<"$Heard")" \
    'BEGIN { exit !(A > -10 && A < -8 && A - B > 5.9 && A - B < 6.1) }' ||
    fail "levels: $Heard"

# A recording of nothing, or of an album stopped after three songs, gives no figure.
silence 44100 >"$Tmp/nothing.raw"
! "$Analyser" --frequency 440 --song-samples $Song,$Song "$Tmp/nothing.raw" 2>/dev/null ||
    fail "a silent recording gave a figure"
{ silence 8820; part 0 $((3 * Song)); silence 8820; } >"$Tmp/short.raw"
! "$Analyser" --frequency 440 --song-samples $Song,$Song,$Song,$Song,$Song "$Tmp/short.raw" \
    2>/dev/null || fail "an album stopped early gave a figure"
echo "heard-gap analyser: ok"
