#!/usr/bin/env bash
# clang-tidy (checks in .clang-tidy) over the sources of the core, the
# transport and the host, with the compile commands of the clang `tidy`
# preset. Not part of scripts/test.sh: it takes longer than the unit stage.
# `cmake --build --preset tidy` runs the same checks while building instead.
#
#   bash scripts/tidy.sh [files...]      every source of the three when none given
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset tidy >/dev/null
if (($# > 0)); then
  sources=("$@")
else
  mapfile -t sources < <(git ls-files 'KadrelCore/src/*.cpp' 'KadrelIPC/src/*.cpp' KadrelChromeHost/main.cpp)
fi
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p build/tidy --quiet
echo "tidy: ${#sources[@]} files clean"
