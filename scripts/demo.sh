#!/usr/bin/env bash
# The product's main job, from a fresh Debian 12 machine: builds, then relays a
# "hello" and a "capture" exchange through the real host between a desktop-side
# listener and a scripted browser, printing every frame that crossed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
build=${KADREL_BUILD_DIR:-build/demo}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKADREL_BUILD_TESTS=OFF -DKADREL_BUILD_BENCH=OFF
"$build/examples/relay_demo" "$build/KadrelChromeHost/KadrelChromeHost"
