#!/usr/bin/env bash
# Builds the host command and every bundle, then shows the whole suite on one mix: the rack
# running a chain preset, each effect with one of its factory presets, and every panel on one
# contact sheet.
#
#   scripts/demo.sh              synthesises a 10 s demo mix (drums, bass, chords) with sox
#   scripts/demo.sh INPUT        uses INPUT instead (any mono or stereo file libsndfile reads)
#
# Writes to out/ (see the README for each file): demo-mix.wav (the input, when synthesised), the
# rack's result and saved state, one WAV per effect, each panel in panels/ and the contact sheet
# panels.png. Prints one table of the levels, presets and latencies.
#
# Environment:
#   ORV_DEMO_OUT=DIR     write into DIR instead of out/
#   ORV_DEMO_BUILT=DIR   use the finished build in DIR (its bin/quorvel and Components/): no
#                        set-up, no build
#
# The quorvel commands run with a scratch HOME and see only the built bundles, so the user's
# stored panel settings and rack presets are left alone.
set -euo pipefail
export LC_ALL=C # file order, number formats

if [ $# -gt 1 ]; then
  echo "usage: scripts/demo.sh [INPUT]" >&2
  exit 2
fi
if [ $# -eq 1 ] && [ ! -f "$1" ]; then
  echo "demo: no such file: $1" >&2
  exit 2
fi

# Paths given by the caller are taken from the caller's folder, and made absolute so that none
# can be read as an option.
absolute() { case $1 in /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
[ $# -eq 1 ] && given_input=$(absolute "$1")
[ -n "${ORV_DEMO_OUT:-}" ] && ORV_DEMO_OUT=$(absolute "$ORV_DEMO_OUT")
[ -n "${ORV_DEMO_BUILT:-}" ] && ORV_DEMO_BUILT=$(absolute "$ORV_DEMO_BUILT")
cd "$(dirname "$0")/.."

chain="Mastering: Warm Analog Master" # a rack chain preset of four effects
rack=QuorvelRack
out=${ORV_DEMO_OUT:-$PWD/out}

if [ -n "${ORV_DEMO_BUILT:-}" ]; then
  build=$ORV_DEMO_BUILT
else
  build=$PWD/build
  scripts/setup.sh
  # The benchmarks are left out, as scripts/test.sh leaves them out of the same build folder.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target quorvel bundles >/dev/null
fi
quorvel=$build/bin/quorvel
components=$build/Components
if [ ! -x "$quorvel" ]; then
  echo "demo: $quorvel was not built" >&2
  exit 1
fi

mkdir -p "$out/panels"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/rows"

# 10 s at 120 BPM, 48 kHz stereo: kick on one and three, snare on two and four, closed hats in
# eighths (right of centre), a bass line on the chord roots and a soft chord pad (left of centre),
# normalised to -6 dBFS peak (a bus feed with headroom).
synthesise_mix() {
  local dest=$1 tmp
  tmp=$(mktemp -d)
  # shellcheck disable=SC2064
  trap "rm -rf '$tmp'" RETURN
  local mono=(-r 48000 -b 24 -c 1)

  sox -n "${mono[@]}" "$tmp/kick.wav" synth 0.4 sine 160:42 fade q 0.002 0.4 0.32 gain -2
  sox -n "${mono[@]}" "$tmp/noise.wav" synth 0.22 whitenoise gain -9 highpass 400 lowpass 7000 \
    fade q 0.001 0.22 0.2
  sox -n "${mono[@]}" "$tmp/body.wav" synth 0.12 sine 190:160 fade q 0.001 0.12 0.1 gain -8
  sox -m "$tmp/noise.wav" "$tmp/body.wav" "$tmp/snare.wav"
  sox -n "${mono[@]}" "$tmp/hat.wav" synth 0.06 whitenoise gain -16 highpass 7000 \
    fade q 0.001 0.06 0.05

  # One bar (2 s) of drums: each hit placed at its time and panned, mixed over 2 s of silence.
  sox -n -r 48000 -b 24 -c 2 "$tmp/hit.wav" trim 0 2
  local i=0 t
  place() { # FILE START LEFT RIGHT
    sox "$1" "$tmp/hit$i.wav" pad "$2" remix "1v$3" "1v$4"
    i=$((i + 1))
  }
  for t in 0 1; do place "$tmp/kick.wav" $t 0.7 0.7; done
  for t in 0.5 1.5; do place "$tmp/snare.wav" $t 0.7 0.7; done
  for t in 0 0.25 0.5 0.75 1 1.25 1.5 1.75; do place "$tmp/hat.wav" $t 0.45 0.9; done
  sox -m "$tmp"/hit*.wav "$tmp/bar.wav" gain -n -3
  sox "$tmp/bar.wav" "$tmp/bar.wav" "$tmp/drums.wav"

  # Two bars of bass and chords: A minor, F, C, G, one second each.
  local roots=(A1 F1 C2 G1) chords=("A3 C4 E4" "F3 A3 C4" "C4 E4 G4" "G3 B3 D4") n
  for i in 0 1 2 3; do
    sox -n "${mono[@]}" "$tmp/long$i.wav" synth 0.45 sawtooth "${roots[$i]}" gain -8 lowpass 500 \
      fade q 0.005 0.45 0.1 pad 0 0.3
    sox -n "${mono[@]}" "$tmp/short$i.wav" synth 0.2 sawtooth "${roots[$i]}" gain -10 lowpass 500 \
      fade q 0.005 0.2 0.08 pad 0 0.05
    sox "$tmp/long$i.wav" "$tmp/short$i.wav" "$tmp/bass$i.wav"
    local notes=()
    for n in ${chords[$i]}; do notes+=(triangle "$n"); done
    sox -n -r 48000 -b 24 "$tmp/chord$i.wav" synth 1 "${notes[@]}" remix - gain -17 lowpass 2500 \
      fade q 0.02 1 0.3
  done
  sox "$tmp"/bass[0-3].wav "$tmp/bass.wav" remix 1v0.8 1v0.8 gain -n -10
  sox "$tmp"/chord[0-3].wav "$tmp/chords.wav" remix 1v0.9 1v0.5 gain -n -16

  sox -m "$tmp/drums.wav" "$tmp/bass.wav" "$tmp/chords.wav" "$tmp/phrase.wav"
  sox "$tmp/phrase.wav" -b 24 "$dest" repeat 2 trim 0 10 fade t 0 10 0.02 gain -n -6
}

if [ $# -eq 1 ]; then
  input=$given_input
else
  input=$out/demo-mix.wav
  synthesise_mix "$input"
fi
# The panels are drawn after the input has run through them once (the panel command renders at
# most 600 s), so their meters show the run's last readings.
seconds=$(soxi -D "$input" | awk '{ s = $1 > 600 ? 600 : $1; printf "%.3f", s }')

q() { HOME="$work/home" AU_COMPONENT_PATH="$components" "$quorvel" "$@" --components "$components"; }

# "name-of-a-preset" from "Name of a Preset".
slug() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]' | tr -cs 'a-z0-9' '-' | sed 's/^-*//; s/-*$//'; }

# The factory preset an effect shows the mix with: the first whose name speaks of drums, a bus or
# a mix, else the first after the default one.
pick_preset() {
  q info "$1" | awk '
    /^  factory presets:/ { on = 1; next }
    /^  [^ ]/ { on = 0 }
    on && /^    [0-9]/ { sub(/^    [0-9]+ +/, ""); names[n++] = $0 }
    END {
      for (i = 0; i < n; i++)
        if (tolower(names[i]) ~ /(^|[^a-z])(drums?|bus|mix)([^a-z]|$)/) { print names[i]; exit }
      print (n > 1 ? names[1] : names[0])
    }'
}

# The latency in milliseconds of a saved state, as the unit reports it once restored.
latency_ms() {
  q state "$1" --load "$2" | awk '/^  latency / { printf "%.2f", $2 * 1000 }'
}

# One row of the table (tab-separated): effect, preset, latency, output, in $work/rows/NAME.
run_effect() {
  local name=$1 preset lower state result latency
  lower=$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]')
  preset=$(pick_preset "$name")
  result=$out/$lower-$(slug "$preset").wav
  state=$work/$lower.aupreset
  q process "$name" "$input" "$result" --preset "$preset"
  q state "$name" --save "$state" --preset "$preset"
  # An effect may not have its panel yet: it is then left off the sheet; other failures stop.
  if ! q panel "$name" "$out/panels/$lower.png" --preset "$preset" --input "$input" \
    --render "$seconds" 2>"$work/$lower.panel-errors"; then
    grep -q "has no panel" "$work/$lower.panel-errors" || {
      cat "$work/$lower.panel-errors" >&2
      return 1
    }
    rm -f "$out/panels/$lower.png" # from an earlier run
  fi
  latency=$(latency_ms "$name" "$state")
  printf '%s\t%s\t%s\t%s\n' "$name" "$preset" "$latency" "$result" >"$work/rows/$name"
}

# The rack: the chain's result, its saved state, and its front (the first slot's effect
# embedded) and rear panels.
run_rack() {
  local base latency
  base=$out/rack-$(slug "$chain")
  q process "$rack" "$input" "$base.wav" --preset "$chain"
  q state "$rack" --save "$base.aupreset" --preset "$chain"
  # Every module of the chain must be one of the built effects.
  python3 - "$base.aupreset" <<'EOF'
import os, plistlib, sys
with open(sys.argv[1], "rb") as f:
    slots = plistlib.load(f).get("rackSlots", [])
built = {name.upper() for name in os.environ["effect_names"].split()}
missing = [s["name"] for s in slots if s.get("name") and s["name"] not in built]
if missing:
    sys.exit("demo: the rack chain names effects that were not built: " + ", ".join(missing))
EOF
  q panel "$rack" "$out/panels/rack-front.png" --preset "$chain" --input "$input" \
    --render "$seconds"
  q panel "$rack" "$out/panels/rack-rear.png" --preset "$chain" --input "$input" \
    --render "$seconds" --rear
  latency=$(latency_ms "$rack" "$base.aupreset")
  printf '%s\t%s\t%s\t%s\n' "$rack" "$chain" "$latency" "$base.wav" >"$work/rows/$rack"
}

# The effects are the bundles the build made, the rack aside.
effects=()
for bundle in "$components"/*.component; do
  name=$(basename "$bundle" .component)
  [ "$name" = "$rack" ] || effects+=("$name")
done
if [ ${#effects[@]} -eq 0 ]; then
  echo "demo: no effect bundles in $components" >&2
  exit 1
fi

effect_names=${effects[*]} # bundle names hold no spaces
export out input seconds work quorvel components chain rack effect_names
export -f q slug pick_preset latency_ms run_effect run_rack
# shellcheck disable=SC2016 # the script's own functions, expanded in each job
printf '%s\0' "$rack" "${effects[@]}" |
  xargs -0 -n1 -P"$(nproc)" bash -c \
    'set -euo pipefail; if [ "$1" = "$rack" ]; then run_rack; else run_effect "$1"; fi' demo

# The contact sheet: every effect's panel, then the rack's front and rear.
sheet=("$out/panels.png")
no_panel=()
for name in "${effects[@]}"; do
  preset=$(cut -f2 "$work/rows/$name")
  panel=$out/panels/$(printf '%s' "$name" | tr '[:upper:]' '[:lower:]').png
  if [ -f "$panel" ]; then sheet+=("$name: $preset=$panel"); else no_panel+=("$name"); fi
done
sheet+=("Rack front: $chain=$out/panels/rack-front.png" "Rack rear=$out/panels/rack-rear.png")
HOME="$work/home" "$quorvel" sheet "${sheet[@]}"

# Peak and RMS level of a file in dBFS, as "peak<TAB>rms".
levels() {
  sox "$1" -n stats 2>&1 |
    awk '/^Pk lev dB/ { p = $NF } /^RMS lev dB/ { r = $NF } END { printf "%s\t%s", p, r }'
}
in_levels=$(levels "$input")
echo "Input: $input"
printf '%-12s %-30s %8s %8s %8s %8s %8s  %s\n' effect preset "in pk" "in RMS" "out pk" \
  "out RMS" "lat ms" output
for name in "$rack" "${effects[@]}"; do
  IFS=$'\t' read -r effect preset latency result <"$work/rows/$name"
  IFS=$'\t' read -r in_peak in_rms <<<"$in_levels"
  IFS=$'\t' read -r out_peak out_rms <<<"$(levels "$result")"
  printf '%-12s %-30s %8s %8s %8s %8s %8s  %s\n' "$effect" "$preset" "$in_peak" "$in_rms" \
    "$out_peak" "$out_rms" "$latency" "$result"
done
echo "Levels in dBFS. Rack state: $out/rack-$(slug "$chain").aupreset"
echo "Panels: $out/panels/; contact sheet: $out/panels.png"
if [ ${#no_panel[@]} -gt 0 ]; then echo "No panel yet: ${no_panel[*]}"; fi
