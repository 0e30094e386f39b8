#!/bin/sh
# Fill and texture memory, deterministic (no timing): the tour
# (bench/tour.script) and Bus Paint under a monkey's input, headless; the
# screen area each drawn frame fills (overdraw, in screens; what the scene
# sends is the same in design points at any --size, so the runs are small)
# per screen at rest and in transitions, with what of it is blended and the
# frames not drawn again; then the texture bytes on the GPU at each
# screen's peak. Run from the repository root after a build.
set -eu
BIN=${BIN:-build/platform/desktop/busbuddies}
OUT=${OUT:-build/bench-fill}
SIZE=${SIZE:-256x192}
mkdir -p "$OUT"
export SDL_AUDIODRIVER=dummy

"$BIN" --headless --size "$SIZE" --script bench/tour.script --stats "$OUT/tour.csv" >/dev/null 2>"$OUT/tour.log"
echo "tour:"
python3 bench/frame_report.py "$OUT/tour.csv" fill
python3 bench/frame_report.py "$OUT/tour.csv" textures

# Painting: the monkey's drags and taps on Bus Paint (it may leave for the map).
"$BIN" --headless --size "$SIZE" --scene phase_5_Paint_The_Bus --monkey 400 --seed 5 --stats "$OUT/paint.csv" \
  >/dev/null 2>"$OUT/paint.log"
echo "Bus Paint with input:"
python3 bench/frame_report.py "$OUT/paint.csv" fill
