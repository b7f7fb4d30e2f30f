#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a while, each from a copy of
# its seed corpus in fuzz/corpus/<target>/, and fails on the first finding.
#   scripts/fuzz.sh <fuzz build dir> [seconds per target]
# A long local run: scripts/fuzz.sh build/fuzz 600
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)  # the targets run from inside the work folder
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for target in "$build"/fuzz/*Fuzz; do
  name=$(basename "$target")
  mkdir -p "$work/$name"
  if [[ ! -d "$root/fuzz/corpus/$name" ]]; then
    echo "fuzz: $name has no seed corpus in fuzz/corpus/$name" >&2
    exit 1
  fi
  cp -r "$root/fuzz/corpus/$name/." "$work/$name/"
  echo "fuzz: $name for $seconds s"
  (cd "$work" && "$target" "$work/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
     -max_len=65536 -print_final_stats=1 2>"$work/$name.log") || {
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz: $name found a fault" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$work/$name.log" | sed "s/^/fuzz: $name /"
done
