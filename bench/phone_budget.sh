#!/bin/sh
# Frame times as a phone would see them: headless at 1024 x 768, pinned with
# taskset to two CPUs and to one, the main thread's wall time per frame less
# its CPU inside GL calls (bench/frame_report.py ... wall: on Mesa's software
# renderer that CPU is the rasteriser doing the GPU's work). Each of RUNS
# runs does the tour (bench/tour.script) and a MONKEY_EVENTS-event monkey
# run per seed of SEEDS (context losses, background and foreground, scene
# changes included). Frames are paced at 60 Hz of wall time (--paced), as a
# display's vertical sync paces a device: the time a frame leaves of its
# 16.7 ms is the workers' (PACED=0: as fast as they can be computed, which
# leaves the workers only the other CPU and the game's seconds between a
# tap and the screen it leads to far shorter than on a device). The
# machine's other load shows in these figures: pin to CPUs nothing else
# uses (TWO_CPUS, ONE_CPU) and compare several runs. On more than one CPU
# Mesa's rasteriser draws on threads of its own: where the main thread waits
# for it inside GL (a picture read back, as the settings panel's share
# does), the wait counts as the main thread's time, while on one CPU the
# same drawing is its CPU inside GL and is taken off.
# Run from the repository root after a build (./check or ./play).
set -eu
BIN=${BIN:-build/platform/desktop/busbuddies}
OUT=${OUT:-build/bench-phone}
RUNS=${RUNS:-3}
SEEDS=${SEEDS:-42 7 1234}
EVENTS=${MONKEY_EVENTS:-2000}
TWO_CPUS=${TWO_CPUS:-0,1}
ONE_CPU=${ONE_CPU:-0}
CORES=${CORES:-2 1}
PACED=${PACED:-1}
if [ "$PACED" = 1 ]; then pace=--paced; else pace=; fi
mkdir -p "$OUT"
export SDL_AUDIODRIVER=dummy

for cores in $CORES; do
  if [ "$cores" = 1 ]; then cpus=$ONE_CPU; else cpus=$TWO_CPUS; fi
  run=1
  while [ "$run" -le "$RUNS" ]; do
    csv="$OUT/tour-$cores-$run.csv"
    taskset -c "$cpus" "$BIN" --headless $pace --script bench/tour.script --stats "$csv" >/dev/null 2>"$OUT/tour.log"
    printf '%s CPU, run %s, tour: ' "$cores" "$run"
    python3 bench/frame_report.py "$csv" wall
    for seed in $SEEDS; do
      csv="$OUT/monkey-$cores-$seed-$run.csv"
      taskset -c "$cpus" "$BIN" --headless $pace --monkey "$EVENTS" --seed "$seed" --stats "$csv" >/dev/null \
        2>"$OUT/monkey.log"
      printf '%s CPU, run %s, monkey %s --seed %s: ' "$cores" "$run" "$EVENTS" "$seed"
      python3 bench/frame_report.py "$csv" wall
    done
    run=$((run + 1))
  done
done
