#!/usr/bin/env bash
# The package as an application uses it: installs a configured build into a
# temporary prefix, checks that the installed `kadrel` finds the installed
# bundle for Chrome support, then configures, builds and runs tests/package/
# against it with find_package, again with Kadrel as a subproject of it, and checks
# that a missing library makes a quiet find_package(Kadrel) fail and name the
# Debian package. Uses the compiler's default C++ standard.
#
#   bash scripts/package-test.sh [build-dir]     build-dir defaults to build/dev
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
work=$(mktemp -d /tmp/kadrel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
consumer=$root/tests/package
jobs=$(nproc)

log() { echo "package: $*"; }

# Runs a command quietly, showing its output only when it fails.
quiet() {
  if ! "$@" >"$work/last.log" 2>&1; then
    cat "$work/last.log"
    return 1
  fi
}

desktop=$(grep -q '^KADREL_BUILD_DESKTOP:BOOL=ON' "$build/CMakeCache.txt" && echo 1 || echo 0)
targets=(KadrelCore KadrelIPC KadrelChromeHost KadrelBundle)
if ((desktop)); then targets+=(kadrel kadrel-desktop); fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}" >/dev/null
quiet cmake --install "$build" --prefix "$work/prefix"
log "installed into $work/prefix: $(cd "$work/prefix" && find lib -name '*.a' -o -name 'Kadrel*.cmake' | sort | tr '\n' ' ')"

# The installed command line finds the bundle installed with it, without
# --bundle, in a home where only Chromium has its folder.
if ((desktop)); then
  log "kadrel bridge status and install from the installed prefix, no --bundle"
  home=$work/home
  mkdir -p "$home/.config/chromium"
  bridge() { env -u XDG_CONFIG_HOME -u CHROME_CONFIG_HOME HOME="$home" "$work/prefix/bin/kadrel" bridge "$@"; }
  if bridge status >"$work/status.log"; then
    cat "$work/status.log"
    log "bridge status must fail before the bridge is installed"
    exit 1
  fi
  log "before kadrel bridge install:"
  sed 's/^/package:   /' "$work/status.log"
  quiet bridge install --skip-signature-check
  bridge status >"$work/status.log" || {
    cat "$work/status.log"
    exit 1
  }
  log "after kadrel bridge install --skip-signature-check:"
  sed 's/^/package:   /' "$work/status.log"
  if ! grep -q "Chromium: installed; .* names the host $work/prefix/lib/kadrel/Kadrel.app/Contents/MacOS/" \
    "$work/status.log"; then
    log "bridge status must name the host of the bundle installed in the prefix"
    exit 1
  fi
fi

log "find_package(Kadrel 0.1 REQUIRED) from the installed prefix"
quiet cmake -S "$consumer" -B "$work/found" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)"
grep '^-- consumer: ' "$work/last.log" | sed 's/^-- /package: /'
quiet cmake --build "$work/found"
log "$("$work/found/consumer")"

log "add_subdirectory of the source tree"
quiet cmake -S "$consumer" -B "$work/subproject" -G Ninja -DKADREL_SOURCE_DIR="$root" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$(command -v ccache || true)"
grep '^-- consumer: ' "$work/last.log" | sed 's/^-- /package: /'
if grep -q 'KadrelCoreTests\|GoogleTest' "$work/subproject/build.ninja"; then
  log "a subproject must not build Kadrel's tests"
  exit 1
fi
quiet cmake --build "$work/subproject" -j "$jobs" --target consumer
log "$("$work/subproject/consumer")"

log "find_package(Kadrel QUIET) with libpng hidden"
quiet cmake -S "$consumer" -B "$work/missing" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DKADREL_PROBE_MISSING=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
found=$(grep '^-- consumer: ' "$work/last.log" | sed 's/^-- /package: /')
echo "$found"
if [[ $found != *"Kadrel_FOUND=0"* || $found != *libpng-dev* ]]; then
  log "a missing library must make Kadrel_FOUND false and name its Debian package"
  exit 1
fi
log "passed"
