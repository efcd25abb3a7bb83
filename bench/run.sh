#!/usr/bin/env bash
# Runs every benchmark binary of a build folder, one after the other.
set -euo pipefail
build=${1:-build}
shopt -s nullglob
for b in "$build"/bin/bench_*; do
  echo "== $(basename "$b")"
  "$b"
done
