#!/usr/bin/env bash
# Configures and builds one tree: scripts/build.sh <build-dir> [cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$dir" -G Ninja -DKADREL_WARNINGS_AS_ERRORS=ON "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
