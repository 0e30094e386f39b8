#!/bin/sh
# Frame times and memory of headless runs at 1024 x 768, from --stats:
#   1. the tour (bench/tour.script): launch, the title, the map and every
#      activity twice, summarised by bench/frame_report.py (our CPU per frame
#      with the GL driver's drawing split out, transitions, memory peaks);
#   2. one visit of Bus Paint, the heaviest activity, for its own peak;
#   3. a long monkey run (MONKEY_EVENTS, default 5000): the resident peak that
#      the README promises stays under 300 MB.
# Run from the repository root after a build (./check or ./play).
set -eu
BIN=${BIN:-build/platform/desktop/busbuddies}
OUT=${OUT:-build/bench-stats}
EVENTS=${MONKEY_EVENTS:-5000}
mkdir -p "$OUT"
export SDL_AUDIODRIVER=dummy

"$BIN" --headless --script bench/tour.script --stats "$OUT/tour.csv" >/dev/null 2>"$OUT/tour.log"
python3 bench/frame_report.py "$OUT/tour.csv"

printf 'wait 1.2\ntap 870 565\nwait 9\nquit\n' >"$OUT/paint.script"
"$BIN" --headless --scene Level_Screen --script "$OUT/paint.script" --stats "$OUT/paint.csv" >/dev/null 2>"$OUT/paint.log"
grep '^stats:' "$OUT/paint.log" | sed 's/^/Bus Paint alone: /'

"$BIN" --headless --monkey "$EVENTS" --seed 42 --stats "$OUT/monkey.csv" >/dev/null 2>"$OUT/monkey.log"
grep '^stats:' "$OUT/monkey.log" | sed "s/^/monkey $EVENTS events: /"
peak=$(awk -F, 'NR > 1 && $14 > m { m = $14 } END { printf "%d", m / 1048576 }' "$OUT/monkey.csv")
echo "monkey peak resident: $peak MB (promised: under 300 MB)"
[ "$peak" -lt 300 ]
