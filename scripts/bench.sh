#!/usr/bin/env bash
# Runs every benchmark of a build and prints one table.
#   scripts/bench.sh                installs what the build needs, then builds the benchmarks, the
#                                   quorvel command and the Thrusta bundle in build-bench/ (Release)
#   scripts/bench.sh BUILD_DIR      uses that finished build as it stands
# Engines and DSP blocks: every Google Benchmark program under BUILD_DIR/bench, each line with its
# times real time ("x_realtime"), nanoseconds per stereo frame or time per iteration; for the DSP
# blocks also their arithmetic floor on this processor and the ratio of time to floor. The host command's file path:
# `quorvel process` on a 60 s and a 1 s stereo 48 kHz 24-bit WAV (bypassed, and through Thrusta)
# against the sox conversion of the same file to 32-bit float, run side by side, median of RUNS
# (default 5) wall and processor times, with the ratios to sox. Needs python3 and sox.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-5}
if [ $# -ge 1 ]; then
  build=$1
else
  build=build-bench
  scripts/setup.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j"$(nproc)" --target benchmarks quorvel Thrusta >/dev/null
fi
[ -d "$build/bench" ] || { echo "no benchmarks in $build (configure it with -DORV_BUILD_BENCH=ON and build it)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "bench.sh needs python3" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors"

# Engines and blocks: one JSON report per program.
mapfile -t programs < <(find "$build/bench" -type f -name 'bench_*' -perm -u+x | sort)
for program in "${programs[@]}"; do
  "$program" --benchmark_format=json --benchmark_min_time=0.2 >"$work/$(basename "$program").json" \
    2>/dev/null || echo "$(basename "$program") failed" >&2
done

# The host command's file path against sox: test files made by sox, timed below.
quorvel="$build/bin/quorvel"
if [ -x "$quorvel" ] && command -v sox >/dev/null; then
  sox -n -r 48000 -c 2 -b 24 "$work/in60.wav" synth 60 pinknoise vol 0.5
  sox -n -r 48000 -c 2 -b 24 "$work/in1.wav" synth 1 pinknoise vol 0.5
else
  echo "quorvel or sox missing: the file path is not measured" >&2
  quorvel=""
fi

AU_COMPONENT_PATH="$build/Components" python3 - "$work" "$quorvel" "$runs" <<'EOF'
import glob, json, os, resource, statistics, subprocess, sys, time

work, quorvel, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = []
for path in sorted(glob.glob(os.path.join(work, "bench_*.json"))):
    program = os.path.basename(path)[len("bench_"):-len(".json")]
    try:
        report = json.load(open(path))
    except ValueError:
        continue
    for b in report.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        name = b["name"]
        floor = ratio = ""
        if "ratio" in b:
            floor = "%.1f ns" % b["floor_ns"]
            ratio = "%.1f" % b["ratio"]
        if "x_realtime" in b:
            rows.append((program, name, "%.0fx" % b["x_realtime"], "", floor, ratio))
        elif "ns_per_stereo_frame" in b:
            rows.append((program, name, "", "%.1f ns/stereo frame" % b["ns_per_stereo_frame"],
                         floor, ratio))
        elif "ns_per_sample" in b:
            rows.append((program, name, "", "%.1f ns/sample" % b["ns_per_sample"], floor, ratio))
        elif "float_op_ns" in b:
            rows.append((program, name, "", "multiply-add %.3f ns per float lane, %.3f per double "
                         "lane, dependent %.2f ns" % (b["float_op_ns"], b["double_op_ns"],
                                                      b["latency_ns"]), "", ""))
        else:
            rows.append((program, name, "", "%.0f %s/iteration" % (b["real_time"], b["time_unit"]),
                         floor, ratio))

def seconds(cmd):
    """Wall and processor (user + system) seconds of one run."""
    def cpu():
        r = resource.getrusage(resource.RUSAGE_CHILDREN)
        return r.ru_utime + r.ru_stime
    c0, t0 = cpu(), time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0, cpu() - c0

# Side by side: each round runs sox, the bypassed and the processing quorvel once.
times = {}
if quorvel:
    for length in ("60", "1"):
        src = os.path.join(work, "in%s.wav" % length)
        out = os.path.join(work, "out.wav")
        for _ in range(runs):
            for what, cmd in (
                ("sox", ["sox", src, "-e", "floating-point", "-b", "32", out]),
                ("bypass", [quorvel, "process", "thrusta", src, out, "--bypass"]),
                ("thrusta", [quorvel, "process", "thrusta", src, out]),
            ):
                times.setdefault((what, length), []).append(seconds(cmd))
for length in ("60", "1"):
    if ("sox", length) not in times:
        continue
    med = {w: [statistics.median(t[i] for t in times[(w, length)]) for i in (0, 1)]
           for w in ("sox", "bypass", "thrusta")}
    sox = med["sox"]
    rows.append(("file path", "sox to float, %s s file" % length,
                 "%.0fx" % (float(length) / sox[0]),
                 "wall %.1f ms, cpu %.1f ms" % (sox[0] * 1e3, sox[1] * 1e3), "", ""))
    for what in ("bypass", "thrusta"):
        wall, cpu = med[what]
        label = "quorvel process %s, %s s file" % (
            "--bypass" if what == "bypass" else "thrusta", length)
        rows.append(("file path", label, "%.0fx" % (float(length) / wall),
                     "wall %.1f ms (%.2f x sox), cpu %.1f ms (%.2f x sox)"
                     % (wall * 1e3, wall / sox[0], cpu * 1e3, cpu / sox[1]), "", ""))

head = ("effect", "benchmark", "x real time", "figure", "floor", "ratio")
widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
fmt = "  ".join("%%-%ds" % w for w in widths)
print(fmt % head)
print(fmt % tuple("-" * w for w in widths))
for r in rows:
    print(fmt % r)
EOF
