#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test; prints the whole run's wall and
# CPU time at its end. The CPU time is what a clean run costs CI (budget: 50 CPU-minutes).
#
#   build/           Release build of the whole project and all its tests, then every script of
#                    scripts/test.d (every bundle through `quorvel validate`, saved-state fuzzing),
#                    then the soak (label "soak": several instances of every effect and two racks
#                    rendered and changed from many threads at once for a fixed time; prints what
#                    it did). Benchmarks are not built: nothing here runs them.
#   build-sanitize/  AddressSanitizer (leak detection on) and UndefinedBehaviorSanitizer at -O1:
#                    every test the Release build runs (the soak shorter) and `quorvel validate`
#                    over every bundle the tree builds, except the two tests that need an X
#                    server (label "x11": the X display's drawing library keeps records the leak
#                    checker cannot follow). The framework's DSP tests and each effect's engine
#                    tests run twice: with the widest kernels the processor runs and with the
#                    baseline kernels forced (ORV_SIMD_KERNELS=baseline). Test sources themselves
#                    are built without the undefined-behaviour checks (see
#                    orv_test_compile_options).
#   build-tsan/      ThreadSanitizer at -O1, only the focused race tests (label "race") and what
#                    they link: the framework's test unit and Thrusta, each rendering while a host
#                    thread writes parameters, presets and bypass, while the panel's poll reads
#                    meters, the render status and custom properties, and while the lock switch's
#                    main-queue notifications race a close; the rack, rendering through its
#                    modules while a host thread loads, moves and removes them, applies chain
#                    presets and writes parameters, and its panel's poll reads meters, preset and
#                    slots; and the soak at a small size over the Thrusta and rack bundles.
#                    Nothing else: the rest of the suite is single-threaded and would find no race
#                    at several times the cost, and no panel is drawn.
#
# After each part the CPU time it took is printed ("== CPU: ..."), and the whole run's at the end.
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

# The CPU time of the processes finished since the last call, in minutes, with a label.
lastCpu=0
partTime() {
  local timesFile now
  timesFile=$(mktemp)
  times >"$timesFile"
  now=$(awk 'NR == 2 {
      for (i = 1; i <= 2; i++) { split($i, a, "m"); sub("s", "", a[2]); t += a[1] * 60 + a[2] }
      print t }' "$timesFile")
  rm -f "$timesFile"
  awk -v now="$now" -v last="$lastCpu" -v label="$1" \
    'BEGIN { printf "== CPU: %s %.1f min\n", label, (now - last) / 60 }'
  lastCpu=$now
}

scripts/setup.sh
partTime "set-up"

jobs=$(nproc)
status=0
# Line tables only: enough for the sanitizers' reports, far cheaper to build than full debug info.
sanitizerFlags="-O1 -g1"

echo "== Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=OFF >/dev/null
cmake --build build -j"$jobs"
partTime "Release build"
echo "== Tests"
ctest --test-dir build --output-on-failure -j"$jobs" -LE soak || status=1
partTime "Release tests"

for extra in scripts/test.d/*.sh; do
  [ -e "$extra" ] || continue
  echo "== $(basename "$extra" .sh)"
  bash "$extra" || status=1
  partTime "$(basename "$extra" .sh)"
done

echo "== Soak"
soakLog=$(mktemp)
if ctest --test-dir build -L soak -V >"$soakLog" 2>&1; then
  sed -nE 's/^[0-9]+: (soak: .*)/\1/p' "$soakLog"
else
  cat "$soakLog"
  status=1
fi
rm -f "$soakLog"
partTime "soak"

echo "== Sanitizer build (ASan + UBSan)"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$sanitizerFlags" -DCMAKE_C_FLAGS_DEBUG="$sanitizerFlags" >/dev/null
cmake --build build-sanitize -j"$jobs"
partTime "sanitizer build"
echo "== Sanitizer tests"
# intercept_tls_get_addr=0: the leak checker does not walk the threads' dynamically loaded
# thread-local blocks, whose bookkeeping its tracer could read half torn down when a thread ended
# as the process exited (a rare crash of the checker itself, "Tracer caught signal 11").
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1
# Tests set their own; this is for the programs the scripts start.
export LSAN_OPTIONS="suppressions=$PWD/cmake/lsan-suppressions.txt"
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE x11 || status=1
partTime "sanitizer tests"
echo "== Sanitizer validate"
bash scripts/test.d/validate.sh build-sanitize || status=1
partTime "sanitizer validate"
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

echo "== Thread sanitizer build (race tests)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORV_SANITIZE_THREAD=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="$sanitizerFlags" -DCMAKE_C_FLAGS_DEBUG="$sanitizerFlags" >/dev/null
cmake --build build-tsan -j"$jobs" --target orv-race-tests
partTime "thread sanitizer build"
echo "== Thread sanitizer tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L race || status=1
partTime "thread sanitizer tests"

if [ "$status" -ne 0 ]; then
  echo "FAILED"
else
  echo "ALL TESTS PASSED"
fi
exit "$status"
