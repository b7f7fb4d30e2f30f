#!/usr/bin/env bash
# The whole test suite, from a fresh Debian 12 machine: installs what is
# missing, then runs the stages in order, stops at the first that fails, and
# ends with a table of every stage's time and result.
#
#   bash scripts/test.sh                    every stage
#   KADREL_TEST_STAGES="unit node" bash scripts/test.sh
#
# Stages (each a preset of CMakePresets.json where it builds):
#   unit     g++ (preset dev), every GoogleTest suite but those labelled x11,
#            the layer check and a short run of every benchmark
#   x11      the desktop application's suites labelled x11, each test against
#            its own Xvfb and window manager (openbox unless it names another),
#            one at a time, on the dev build; then the window-manager matrix
#            (five stacking managers, i3, none) from its log
#   package  installs the dev build into a temporary prefix and builds the
#            consumer in tests/package/ against it, then as a subproject
#   e2e      the bridge against headless Chromium, with the dev build and with
#            a build under another bundle identifier (preset e2e-identifier)
#   node     the extension's tests, and ESLint when its packages install
#   asan     clang, AddressSanitizer + UBSan, every suite
#   tsan     clang, ThreadSanitizer, the concurrent parts
#   fuzz     every libFuzzer target for KADREL_FUZZ_SECONDS s from its seeds
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

stages=${KADREL_TEST_STAGES:-unit x11 package e2e node asan tsan fuzz}
fuzz_seconds=${KADREL_FUZZ_SECONDS:-60}
jobs=$(nproc)
# Paths below the tree are hashed relative to it, and not the build folder
# itself, so that the build trees share compiler results.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

for name in $stages; do
  case $name in
    unit | x11 | package | e2e | node | asan | tsan | fuzz) ;;
    *)
      echo "unknown stage: $name (stages: unit x11 package e2e node asan tsan fuzz)" >&2
      exit 2
      ;;
  esac
done

bash scripts/setup.sh

# Configures and builds one preset.
build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

unit() {
  build_preset dev
  ctest --preset dev -j "$jobs" -LE x11
}

# Each test starts its own X server, so they run one at a time (RUN_SERIAL).
# The browser suite runs a real, headed Chromium and serves its pages with
# Python. The tests that run under several window managers carry the
# manager in their name; the matrix repeats their lines together at the end.
x11() {
  bash scripts/setup.sh chromium python3
  local log=build/dev/x11-stage.log status=0
  ctest --preset dev -L x11 | tee "$log" || status=$?
  echo "x11: the window-manager matrix"
  grep -E "Test +#[0-9]+: .*(EveryWindowManager|UnderATilingManager|WithoutAWindowManager|WindowManagerIsReplaced|EveryManager)" \
    "$log" | sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: /  /; s/  # GetParam\(\) = "[^"]*"//; s/ \.{3,}/ /'
  return "$status"
}

package() {
  bash scripts/package-test.sh build/dev
}

e2e() {
  echo "e2e: the dev build (bundle identifier com.kadrel.desktop)"
  bash scripts/e2e.sh build/dev
  # The extension must reach the host whatever the bundle is called.
  echo "e2e: a build with the bundle identifier org.example.kadreltest"
  build_preset e2e-identifier >/dev/null
  bash scripts/e2e.sh build/e2e-identifier
}

node_tests() {
  (cd extension && node --test test/)
  # Lint when ESLint installs (from the lock file, quietly); its absence on an
  # offline machine is not a failure of the code.
  if (cd extension && npm ci --no-audit --no-fund --loglevel=error >/dev/null 2>&1); then
    (cd extension && npm run --silent lint)
  else
    echo "node: ESLint could not be installed (offline?); lint skipped"
  fi
}

asan() {
  build_preset asan
  ctest --preset asan -j "$jobs"
}

tsan() {
  build_preset tsan
  ctest --preset tsan -j "$jobs"
}

fuzz() {
  build_preset fuzz
  bash scripts/fuzz.sh build/fuzz "$fuzz_seconds"
}

names=() times=() results=()
summary() {
  echo
  printf '%-10s %8s  %s\n' stage time result
  for i in "${!names[@]}"; do
    printf '%-10s %6s s  %s\n' "${names[$i]}" "${times[$i]}" "${results[$i]}"
  done
}

for name in $stages; do
  command=$name
  if [[ $name == node ]]; then command=node_tests; fi
  started=$SECONDS
  echo "=== stage $name"
  # A subshell, so that set -e stops the stage at its first failing command
  # and the script still reports it (set -e does not act in an if condition).
  set +e
  (set -e; "$command")
  status=$?
  set -e
  if ((status == 0)); then
    names+=("$name") times+=($((SECONDS - started))) results+=(passed)
    echo "=== stage $name passed in $((SECONDS - started)) s"
  else
    names+=("$name") times+=($((SECONDS - started))) results+=(FAILED)
    echo "=== stage $name FAILED after $((SECONDS - started)) s"
    for later in $stages; do
      if [[ ! " ${names[*]} " =~ " $later " ]]; then
        names+=("$later") times+=(-) results+=("not run")
      fi
    done
    summary
    exit 1
  fi
done
summary
echo "all stages passed: $stages"
