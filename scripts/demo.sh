#!/usr/bin/env bash
# Builds the suite's host command and the Thrusta bundle, then runs a drum bus through Thrusta's
# "Drum Bus Punch" preset.
#
#   scripts/demo.sh              synthesises a 10 s demo mix (drums, bass, chords) with sox
#   scripts/demo.sh INPUT        uses INPUT instead (any mono or stereo file libsndfile reads)
#
# Writes to out/: demo-mix.wav (the input, when synthesised), thrusta-drum-bus-punch.wav (the
# result), thrusta-drum-bus-punch.json (every parameter after the run, meters included) and
# thrusta-panel.png (Thrusta's panel as it stands at the end of the run).
set -euo pipefail
cd "$(dirname "$0")/.."

preset="Drum Bus Punch"
out=out
result=$out/thrusta-drum-bus-punch.wav
readings=$out/thrusta-drum-bus-punch.json
panel=$out/thrusta-panel.png

if [ $# -gt 1 ]; then
  echo "usage: scripts/demo.sh [INPUT]" >&2
  exit 2
fi
if [ $# -eq 1 ] && [ ! -f "$1" ]; then
  echo "demo: no such file: $1" >&2
  exit 2
fi

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target quorvel Thrusta >/dev/null

mkdir -p "$out"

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
  input=$1
else
  input=$out/demo-mix.wav
  synthesise_mix "$input"
fi

build/bin/quorvel process thrusta "$input" "$result" --components build/Components \
  --preset "$preset" --params-out "$readings"

# The panel after the same run: the input rendered through the preset once more, so that the
# meters and the reduction lamp show the run's last readings (the panel command renders at most
# 600 s).
seconds=$(soxi -D "$input" | awk '{ s = $1 > 600 ? 600 : $1; printf "%.3f", s }')
build/bin/quorvel panel thrusta "$panel" --components build/Components --preset "$preset" \
  --input "$input" --render "$seconds"

level() { sox "$1" -n stats 2>&1 | awk -v k="$2" '$0 ~ "^" k { print $(NF) }'; }
echo "Thrusta, preset \"$preset\":"
printf '  input   %-40s peak %6s dBFS, RMS %6s dBFS\n' "$input" \
  "$(level "$input" 'Pk lev dB')" "$(level "$input" 'RMS lev dB')"
printf '  output  %-40s peak %6s dBFS, RMS %6s dBFS\n' "$result" \
  "$(level "$result" 'Pk lev dB')" "$(level "$result" 'RMS lev dB')"
echo "  parameters and last meter readings: $readings"
echo "  panel at the end of the run: $panel"
