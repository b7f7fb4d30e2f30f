#!/usr/bin/env bash
# The product's main job on a fresh Debian 12 machine.
#   bash scripts/demo.sh          the desktop application on a real X server
#   bash scripts/demo.sh bridge   the browser bridge driven through headless Chromium
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case ${1:-desktop} in
  desktop) exec bash "$here/desktop-demo.sh" ;;
  bridge) exec bash "$here/bridge-demo.sh" ;;
  *)
    echo "usage: bash scripts/demo.sh [desktop|bridge]" >&2
    exit 2
    ;;
esac
