#!/bin/sh
# One seed, the same game on every processor: runs the same headless runs in
# each build and checks that their traces and dumps are byte-identical, and
# that the generated asset packs are too.
#
#   scripts/cross-traces.sh [BUILD_DIR...]
#
# Default: build, build-arm64 and build-armhf, those that have been built
# (./check, scripts/cross.sh); a cross build's runner goes through its
# emulator (BUILD_DIR/emulated/busbuddies). The runs: a monkey
# (BB_TRACE_MONKEY events, default 300, seed 5, from the title), the tour
# (bench/tour.script) and every activity's end-to-end script
# (tests/*/*.script; scripts/drop-drive.script for Drop Passengers, whose
# test writes its script as it runs). Outputs go to BUILD_DIR/traces/; the first difference
# is printed. BB_JOBS runs that many at once.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh
bb_headless_env
export LP_NUM_THREADS=1
monkey_events=${BB_TRACE_MONKEY:-300}
# The game plays in design points whatever the surface; a tiny one keeps the
# software renderer's fill cost (most of the time under qemu) down.
size=${BB_TRACE_SIZE:-8x6}

runner() {
  if [ -x "$1/emulated/busbuddies" ]; then echo "$1/emulated/busbuddies"; else echo "$1/platform/desktop/busbuddies"; fi
}

# The runs, one a line: NAME ARGS...
runs() {
  echo "monkey --monkey $monkey_events --seed 5"
  echo "tour --script $BB_ROOT/bench/tour.script"
  for s in tests/*/*.script; do
    n=$(basename "$s" .script)
    # The screen its test starts it on, if not the title.
    scene=$(sed -n "s/.*run(\"$n\", {\"--scene\", \"\([A-Za-z0-9_]*\)\"}).*/\1/p" "$(dirname "$s")"/*.cpp | head -n 1)
    # (xargs -L joins a line that ends in a blank to the next.)
    echo "$n --script $BB_ROOT/$s${scene:+ --scene $scene}"
  done
  # Drop Passengers' test writes its script from a first run's dump; this
  # one drives with the pedal held past the first stops instead.
  echo "drop_drive --script $BB_ROOT/scripts/drop-drive.script --scene Level_Screen"
}

# run_one DIR NAME ARGS...: one headless run; fails when the runner does.
run_one() {
  d=$1 name=$2
  shift 2
  out="$d/traces/$name"
  rm -rf "$out"
  mkdir -p "$out/writable"
  started=$(date +%s)
  # The run's folder is its current directory: dumps and screenshots land there.
  if (cd "$out" && "$(cd "$BB_ROOT" && realpath "$(runner "$d")")" --headless --seed 1 --language en \
    --size "$size" --writable-dir writable --trace trace.jsonl "$@" >stdout.txt 2>&1); then
    echo "  $d: $name in $(($(date +%s) - started)) s" >&2
    return 0
  fi
  echo "cross-traces: $d: $name failed (see $out/stdout.txt)" >&2
  return 1
}

if [ "${1:-}" = --run ]; then
  shift
  run_one "$@"
  exit
fi

dirs="$*"
if [ -z "$dirs" ]; then
  for d in build build-arm64 build-armhf; do
    [ -x "$d/platform/desktop/busbuddies" ] && dirs="$dirs $d"
  done
fi
set -- $dirs
if [ $# -lt 2 ]; then
  echo "cross-traces: needs two builds or more (found:${dirs:- none})" >&2
  exit 2
fi


failed=0
for d in "$@"; do
  echo "=== $(date +%T) runs in $d" >&2
  runs | xargs -P "$BB_JOBS" -L 1 "$BB_ROOT/scripts/cross-traces.sh" --run "$d" || failed=1
done

first=$1
shift
for d in "$@"; do
  for t in "$first"/traces/*/; do
    name=$(basename "$t")
    for f in "$t"*.jsonl "$t"*.json; do
      [ -e "$f" ] || continue
      other="$d/traces/$name/$(basename "$f")"
      if ! cmp -s "$f" "$other"; then
        echo "DIFFERENT: $f and $other" >&2
        cmp "$f" "$other" >&2 || true
        diff "$f" "$other" 2>/dev/null | head -6 >&2 || true
        failed=1
      fi
    done
  done
  if ! diff -rq "$first/assets_pack" "$d/assets_pack" >&2; then
    echo "DIFFERENT: the asset packs of $first and $d" >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "cross-traces: $first ${*:-}: traces, dumps and packs identical" >&2
exit "$failed"
