#!/usr/bin/env bash
# Validates every bundle of <build>/Components with that tree's `quorvel validate`, in a scratch
# HOME so that only the built bundles are found. Fails when any check fails.
#   validate.sh [BUILD_DIR]   BUILD_DIR defaults to build/ (the sanitizer build passes its own)
set -euo pipefail
cd "$(dirname "$0")/../.."

tree=${1:-build}
[[ "$tree" = /* ]] || tree="$PWD/$tree"
components="$tree/Components"
quorvel="$tree/bin/quorvel"

shopt -s nullglob
bundles=("$components"/*.component)
if [ ${#bundles[@]} -eq 0 ]; then
  echo "validate: no bundles in $components yet, nothing to check"
  exit 0
fi
if [ ! -x "$quorvel" ]; then
  echo "validate: $quorvel was not built" >&2
  exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" AU_COMPONENT_PATH="$components" "$quorvel" validate
