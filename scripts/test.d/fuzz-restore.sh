#!/usr/bin/env bash
# Fuzzes restoring a unit's saved state (the class-info dictionary) for a fixed
# time with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer.
# Needs clang with libFuzzer and the platform library of the Release build in build/.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${ORV_FUZZ_SECONDS:-25}
out=build-fuzz
platformLib=build/platform/libquorvel-platform.so

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz-restore: skipped, clang++ is not installed"
  exit 0
fi
if [ ! -f "$platformLib" ]; then
  echo "fuzz-restore: skipped, $platformLib has not been built"
  exit 0
fi
mkdir -p "$out/corpus"
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
  >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
  echo "fuzz-restore: skipped, clang has no libFuzzer runtime"
  exit 0
fi

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined
       -I. -Iplatform -Itests)
sources=(framework/au/*.cpp tests/framework/au/RestoreFuzz.cpp
         tests/framework/au/fuzz/RestoreFuzzMain.cpp)
echo "fuzz-restore: building"
clang++ "${flags[@]}" "${sources[@]}" -L"$(dirname "$platformLib")" -lquorvel-platform -lquorvel-core \
  -Wl,-rpath,"$PWD/$(dirname "$platformLib")" -lpthread -o "$out/orv_au_restore_fuzz"

echo "fuzz-restore: fuzzing for ${seconds} s"
"$out/orv_au_restore_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
  -print_final_stats=1 "$out/corpus" 2>"$out/fuzz.log" || {
  tail -n 60 "$out/fuzz.log"
  echo "fuzz-restore: FAILED (log in $out/fuzz.log)"
  exit 1
}
grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "$out/fuzz.log" | tail -n 2
echo "fuzz-restore: passed"
