#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what is
# missing, then runs every stage and prints a summary line per stage.
#
#   bash scripts/test.sh                    every stage
#   KADREL_TEST_STAGES="unit node" bash scripts/test.sh
#
# Stages: unit (g++ build, all GoogleTest suites but those needing a display),
# x11 (the desktop application's suites labelled x11, each against its own
# Xvfb and openbox, reusing the unit build), e2e (the bridge against headless
# Chromium, reusing the unit build), node (the extension's tests),
# asan (clang, AddressSanitizer + UBSan, all suites), tsan (clang,
# ThreadSanitizer, the concurrent parts), fuzz (every libFuzzer target for
# KADREL_FUZZ_SECONDS seconds from its seed corpus).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stages=${KADREL_TEST_STAGES:-unit x11 e2e node asan tsan fuzz}
fuzz_seconds=${KADREL_FUZZ_SECONDS:-60}
jobs=$(nproc)

bash scripts/setup.sh

stage() {
  local name=$1
  shift
  local started=$SECONDS
  echo "=== stage $name"
  "$@"
  echo "=== stage $name passed in $((SECONDS - started)) s"
}

unit() {
  bash scripts/build.sh build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ctest --test-dir build/ci --output-on-failure -j "$jobs" -LE x11
}

# Each test starts its own X server, so they run one at a time (RUN_SERIAL).
x11() {
  ctest --test-dir build/ci -L x11 --output-on-failure
}

e2e() {
  bash scripts/e2e.sh build/ci
}

node_tests() {
  node --test extension/test/
}

asan() {
  CC=clang CXX=clang++ bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug \
    "-DKADREL_SANITIZE=address;undefined" -DKADREL_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:abort_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs"
}

# The parts that run on more than one thread: the socket transport, the
# browser connection, the host relay, the command router and the readback.
# A sanitized process otherwise sleeps a second before it exits, and the host
# tests start hundreds of hosts.
tsan() {
  CC=clang CXX=clang++ bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKADREL_SANITIZE=thread -DKADREL_BUILD_BENCH=OFF
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:atexit_sleep_ms=0 \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
    -R 'LocalSocket|BrowserConnection|HostProcess|HostSoak|Router|Readback'
}

fuzz() {
  CC=clang CXX=clang++ bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKADREL_BUILD_FUZZ=ON -DKADREL_BUILD_TESTS=OFF -DKADREL_BUILD_BENCH=OFF
  bash scripts/fuzz.sh build/fuzz "$fuzz_seconds"
}

for name in $stages; do
  case $name in
    unit) stage unit unit ;;
    x11) stage x11 x11 ;;
    e2e) stage e2e e2e ;;
    node) stage node node_tests ;;
    asan) stage asan asan ;;
    tsan) stage tsan tsan ;;
    fuzz) stage fuzz fuzz ;;
    *) echo "unknown stage: $name" >&2; exit 2 ;;
  esac
done
echo "all stages passed: $stages"
