#!/usr/bin/env bash
# The product's main job, from a fresh Debian 12 machine: builds, installs the
# browser bridge into a temporary home, starts headless Chromium (installed
# when missing) with the extension we ship, and lets the desktop-side example
# program drive it through the host we build: it opens windows, tabs and tab
# groups, captures them, focuses a window, saves the windows as a scene and
# sees the extension reconnect. Prints the captured windows and tabs, the
# scene and where the scene file lies; the temporary home is kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh chromium python3
build=${KADREL_BUILD_DIR:-build/demo}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADREL_BUILD_TESTS=OFF -DKADREL_BUILD_BENCH=OFF
KADREL_E2E_SHOW=1 KADREL_E2E_KEEP=1 bash scripts/e2e.sh "$build"
