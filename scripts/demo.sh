#!/usr/bin/env bash
# Sets up, builds and runs the suite's main job on its built-in default.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

echo "Bundles built in build/Components:"
ls -1 build/Components
