#!/usr/bin/env bash
# Validates every bundle of build/Components with `quorvel validate`, in a scratch HOME so
# that only the built bundles are found. Fails when any check fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

components="$PWD/build/Components"
quorvel="$PWD/build/bin/quorvel"

shopt -s nullglob
bundles=("$components"/*.component)
if [ ${#bundles[@]} -eq 0 ]; then
  echo "validate: no bundles in build/Components yet, nothing to check"
  exit 0
fi
if [ ! -x "$quorvel" ]; then
  echo "validate: $quorvel was not built" >&2
  exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" AU_COMPONENT_PATH="$components" "$quorvel" validate
