#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; prints the whole run's wall and
# CPU time at its end. The CPU time is what a clean run costs CI (budget: 50 CPU-minutes).
#
#   build/           Release build of the whole project and all its tests, then every script of
#                    scripts/test.d (every bundle through `quorvel validate`, saved-state fuzzing).
#                    Benchmarks are not built: nothing here runs them.
#   build-sanitize/  AddressSanitizer and UndefinedBehaviorSanitizer at -O1. Covers the platform,
#                    the framework and every effect (found by folder, so a new effect is covered
#                    without touching this script): the platform and framework tests, each
#                    effect's engine and unit tests, and `quorvel validate` over every bundle the
#                    tree builds. Skips each effect's panel and panel-artwork tests (drawing code
#                    runs under the sanitizer in the framework's own panel tests), the host
#                    command's, the rack's and the demo script's tests (the command runs here as
#                    the validator, the rack's bundle is validated, the demo only strings the
#                    command's runs together) and benchmarks. Test sources themselves are built
#                    without the undefined-behaviour checks (see orv_test_compile_options).
#   build-tsan/      ThreadSanitizer at -O1, only the focused race tests (label "race") and what
#                    they link: the framework's test unit and Thrusta, each rendering while a host
#                    thread writes parameters, presets and bypass, while the panel's poll reads
#                    meters, the render status and custom properties, and while the lock switch's
#                    main-queue notifications race a close; and the rack, rendering through its
#                    modules while a host thread loads, moves and removes them, applies chain
#                    presets and writes parameters, and its panel's poll reads meters, preset and
#                    slots. Nothing else: the rest of the suite is
#                    single-threaded and would find no race at several times the cost, and no
#                    panel is drawn.
set -euo pipefail
cd "$(dirname "$0")/.."

start=$(date +%s)
# The wall time and the CPU time of every process the run started and waited for (compilers
# included), printed however the run ends.
printTime() {
  local timesFile cpu wall
  timesFile=$(mktemp)
  times >"$timesFile"
  cpu=$(awk 'NR == 2 { print $1, $2 }' "$timesFile")
  rm -f "$timesFile"
  wall=$(($(date +%s) - start))
  awk -v cpu="$cpu" -v wall="$wall" '
    function secs(t,  a) { split(t, a, "m"); sub("s", "", a[2]); return a[1] * 60 + a[2] }
    BEGIN { split(cpu, c, " "); user = secs(c[1]); sys = secs(c[2])
            printf "== Time: wall %dm%02ds, CPU %.1f min (user %.1f min, sys %.1f min)\n",
                   int(wall / 60), wall % 60, (user + sys) / 60, user / 60, sys / 60 }'
}
trap printTime EXIT

scripts/setup.sh

jobs=$(nproc)
status=0
# Line tables only: enough for the sanitizers' reports, far cheaper to build than full debug info.
sanitizerFlags="-O1 -g1"

echo "== Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
echo "== Tests"
ctest --test-dir build --output-on-failure -j"$jobs" || status=1

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra" .sh)"
  bash "$extra" || status=1
done

echo "== Sanitizer build (ASan + UBSan)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$sanitizerFlags" -DCMAKE_C_FLAGS_DEBUG="$sanitizerFlags" >/dev/null
cmake --build build-sanitize -j"$jobs"
echo "== Sanitizer tests"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE x11 || status=1
echo "== Sanitizer validate"
bash scripts/test.d/validate.sh build-sanitize || status=1
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== Thread sanitizer build (race tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE_THREAD=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$sanitizerFlags" -DCMAKE_C_FLAGS_DEBUG="$sanitizerFlags" >/dev/null
cmake --build build-tsan -j"$jobs" --target orv-race-tests
echo "== Thread sanitizer tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L race || status=1

if [ "$status" -ne 0 ]; then
  echo "FAILED"
else
  echo "ALL TESTS PASSED"
fi
exit "$status"
