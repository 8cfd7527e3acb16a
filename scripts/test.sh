#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
#   build/          Release build of the whole project, all tests
#   build-sanitize/ platform and framework unit tests under ASan and UBSan
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)
status=0

echo "== Release build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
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
  -DORV_UNIT_TESTS_ONLY=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" >/dev/null
cmake --build build-sanitize -j"$jobs"
echo "== Sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L unit || status=1

if [ "$status" -ne 0 ]; then
  echo "FAILED"
else
  echo "ALL TESTS PASSED"
fi
exit "$status"
