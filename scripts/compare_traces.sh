#!/bin/sh
# Compares the event traces of two commits: the tour (bench/tour.script) and
# a 2,000-event monkey run (--seed 42), recorded with the same options on
# both. For a change that must not alter behaviour, the traces are the same
# byte for byte.
#   scripts/compare_traces.sh BASE [HEAD]
# BASE and HEAD are commits; without HEAD, the working tree as it is, built
# in build/. A commit is exported to and built in $OUT/<hash>/ (default
# /tmp/bb-traces); the traces go next to it, {tour,monkey}.jsonl. Exits 0
# when both pairs are identical, 1 with the first differences otherwise.
# The tour's paths are read from this checkout. Honours BB_JOBS.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh
base=${1:?usage: scripts/compare_traces.sh BASE [HEAD]}
head=${2:-}
OUT=${OUT:-/tmp/bb-traces}
SIZE=${SIZE:-160x120}
mkdir -p "$OUT"

# traces DIR BIN: the two traces of BIN in DIR. Every run writes to the same
# fresh folder, whose path the trace shows.
traces() {
  bb_headless_env
  for t in tour monkey; do
    rm -rf "$OUT/writable"
    mkdir -p "$OUT/writable"
    if [ $t = tour ]; then what="--script bench/tour.script"; else what="--monkey 2000"; fi
    "$2" --headless --size "$SIZE" --seed 42 --writable-dir "$OUT/writable" $what \
      --trace "$1/$t.jsonl" >/dev/null 2>"$1/$t.log" || { echo "$t failed: see $1/$t.log" >&2; exit 1; }
  done
}

# record NAME REV: builds the commit REV in $OUT/<its hash>/ (once; later
# calls reuse it) and records its traces there; without REV, the working
# tree built in build/, its traces in $OUT/worktree/. Sets NAME to the
# traces' folder. (Not "dir": lib.sh's functions use that name.)
record() {
  if [ -z "$2" ]; then
    rec="$OUT/worktree"
    mkdir -p "$rec"
    bb_configure "$BB_ROOT/build" 2>/dev/null
    bb_compile "$BB_ROOT/build" busbuddies 2>/dev/null
    traces "$rec" "$BB_ROOT/build/platform/desktop/busbuddies"
  else
    rec="$OUT/$(git rev-parse --verify "$2^{commit}")"
    if [ ! -x "$rec/build/platform/desktop/busbuddies" ]; then
      rm -rf "$rec"
      mkdir -p "$rec/src"
      git archive "$2" | tar -x -C "$rec/src"
      cmake -S "$rec/src" -B "$rec/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
      cmake --build "$rec/build" -j "$BB_JOBS" --target busbuddies >/dev/null
    fi
    traces "$rec" "$rec/build/platform/desktop/busbuddies"
  fi
  eval "$1=\$rec"
}

record before "$base"
record after "$head"
status=0
for t in tour monkey; do
  if cmp -s "$before/$t.jsonl" "$after/$t.jsonl"; then
    echo "$t: identical ($(wc -l <"$after/$t.jsonl") lines)"
  else
    echo "$t: differs"
    diff "$before/$t.jsonl" "$after/$t.jsonl" | head -20
    status=1
  fi
done
exit $status
