#!/bin/sh
# Peak resident set on each pack the build makes: the tour (bench/tour.script)
# and a 2,000-event monkey run (--seed 42: its random events include context
# losses), headless at 1024 x 768, on the small profile, the large profile
# and the fixture packs with every picture at 2048 and 4096 square. The
# peaks come from --stats (the rss_bytes column). Run from the repository
# root after a build (./check); PACKS picks some of them.
set -eu
BUILD=${BUILD:-build}
BIN=${BIN:-$BUILD/platform/desktop/busbuddies}
OUT=${OUT:-$BUILD/bench-packs}
EVENTS=${MONKEY_EVENTS:-2000}
PACKS=${PACKS:-small large square_2048 square_4096}
mkdir -p "$OUT"
export SDL_AUDIODRIVER=dummy

# The largest rss_bytes of a --stats file (the summary line has other fields).
peak() {
  awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "rss_bytes") c = i; n = NF; next }
           NF == n && $c > m { m = $c } END { printf "%.0f", m / 1048576 }' "$1"
}

for pack in $PACKS; do
  case $pack in
    small) set -- ;;
    large) set -- --assets "$BUILD/assets_pack_large" ;;
    *) set -- --assets "$BUILD/assets_fixtures/$pack" ;;
  esac
  "$BIN" --headless "$@" --script bench/tour.script --stats "$OUT/tour-$pack.csv" >/dev/null 2>"$OUT/tour-$pack.log"
  "$BIN" --headless "$@" --monkey "$EVENTS" --seed 42 --stats "$OUT/monkey-$pack.csv" >/dev/null \
    2>"$OUT/monkey-$pack.log"
  echo "$pack: peak resident $(peak "$OUT/tour-$pack.csv") MB over the tour," \
    "$(peak "$OUT/monkey-$pack.csv") MB over $EVENTS monkey events"
done
