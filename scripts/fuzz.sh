#!/bin/sh
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build-fuzz and
# runs each for FUZZ_SECONDS (default 20) on a copy of its seed corpus
# (fuzz/corpus/NAME/), FUZZ_JOBS targets at a time (default: the core count,
# at most 4). Any crash, leak, sanitizer report or time-out fails the script,
# which then names the input that reproduces it:
#   build-fuzz/fuzz/NAME_fuzz build-fuzz/fuzz-findings/NAME/crash-...
# FUZZ_TARGETS="plist png" runs only those. Warnings are errors, as in CI.
set -eu
cd "$(dirname "$0")/.."
. scripts/lib.sh

FUZZ_SECONDS=${FUZZ_SECONDS:-20}
FUZZ_JOBS=${FUZZ_JOBS:-$BB_JOBS}
[ "$FUZZ_JOBS" -gt 4 ] && FUZZ_JOBS=4
BUILD="$BB_ROOT/build-fuzz"
FINDINGS="$BUILD/fuzz-findings"
CC_BIN=${FUZZ_CC:-clang}
CXX_BIN=${FUZZ_CXX:-clang++}

if ! command -v "$CXX_BIN" >/dev/null 2>&1; then
  echo "fuzz: $CXX_BIN not found (apt-get install clang libclang-rt-14-dev)" >&2
  exit 1
fi

names=""
for src in "$BB_ROOT"/fuzz/*_fuzz.cpp; do
  name=$(basename "$src" _fuzz.cpp)
  if [ -n "${FUZZ_TARGETS:-}" ]; then
    case " $FUZZ_TARGETS " in *" $name "*) ;; *) continue ;; esac
  fi
  names="$names $name"
done
if [ -z "$names" ]; then
  echo "fuzz: no fuzz target matches '${FUZZ_TARGETS:-}'" >&2
  exit 1
fi

# -O1 with line tables, as the sanitizers advise.
FLAGS="-O1 -g1 -DNDEBUG"
bb_configure "$BUILD" -DBB_FUZZ=ON -DBB_WERROR=ON -DBB_BUILD_TESTS=OFF -DBB_BUILD_BENCH=OFF \
  "-DCMAKE_C_COMPILER=$CC_BIN" "-DCMAKE_CXX_COMPILER=$CXX_BIN" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$FLAGS" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$FLAGS"
targets=""
for name in $names; do targets="$targets ${name}_fuzz"; done
bb_compile "$BUILD" $targets

# intercept_tls_get_addr=0: LeakSanitizer's exit-time scan otherwise crashes
# now and then in the runtime's thread-local storage hook ("Tracer caught
# signal 11") with no leak to report.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:allocator_may_return_null=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_one NAME: fuzzes a fresh copy of the seeds; the findings stay in
# $FINDINGS/NAME, the output in $FINDINGS/NAME.log.
run_one() {
  name=$1
  work="$FINDINGS/$name"
  rm -rf "$work" "$work.corpus"
  mkdir -p "$work" "$work.corpus"
  if [ -d "$BB_ROOT/fuzz/corpus/$name" ]; then cp -R "$BB_ROOT/fuzz/corpus/$name/." "$work.corpus/"; fi
  # -max_len: inputs large enough to pass the parsers' limits (the targets
  # lower them to a few kilobytes' worth).
  if "$BUILD/fuzz/${name}_fuzz" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$work/" "$work.corpus" >"$work.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work.log")
    echo "fuzz: $name: no fault in ${FUZZ_SECONDS}s (${runs:-?} runs, ${rate:-?}/s)" >&2
  else
    echo "fuzz: $name FAILED; the end of its output:" >&2
    tail -n 40 "$work.log" >&2
    for f in "$work"/*; do
      [ -e "$f" ] && echo "fuzz: $name: reproduce with $BUILD/fuzz/${name}_fuzz $f" >&2
    done
    return 1
  fi
}

mkdir -p "$FINDINGS"
echo "fuzz: running$names for ${FUZZ_SECONDS}s each, $FUZZ_JOBS at a time" >&2
failed=""
running=0
pids=""
for name in $names; do
  run_one "$name" &
  pids="$pids $!:$name"
  running=$((running + 1))
  if [ "$running" -ge "$FUZZ_JOBS" ]; then
    # Waits for the oldest run before starting the next.
    first=${pids# }
    first=${first%% *}
    pids=${pids#* "$first"}
    wait "${first%%:*}" || failed="$failed ${first#*:}"
    running=$((running - 1))
  fi
done
for entry in $pids; do
  wait "${entry%%:*}" || failed="$failed ${entry#*:}"
done

if [ -n "$failed" ]; then
  echo "fuzz: FAILED:$failed (inputs in $FINDINGS)" >&2
  exit 1
fi
echo "fuzz: all passed:$names" >&2
