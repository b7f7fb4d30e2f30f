#!/usr/bin/env bash
# The browser bridge end to end against a real browser: Debian's Chromium,
# headless, runs the extension we ship, starts the host we build through the
# manifest our installer writes, and talks to the desktop-side example
# program (examples/chrome_bridge_demo.cpp), which opens windows and checks
# what the extension reports. Installs Chromium when it is missing.
#
#   bash scripts/e2e.sh [build-dir]       build-dir defaults to build/ci
#
# KADREL_E2E_SHOW=1 prints everything the desktop side printed (otherwise
# only its checks, and all of it when one fails); KADREL_E2E_KEEP=1 keeps the
# temporary home with the installed bridge, the pages and the scene file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${1:-build/ci}
show=${KADREL_E2E_SHOW:-0}
keep=${KADREL_E2E_KEEP:-0}
started=$SECONDS
chromium=/usr/lib/chromium/chromium

bash scripts/setup.sh chromium python3
if [[ ! -f $build/build.ninja ]]; then
  cmake -S . -B "$build" -G Ninja -DKADREL_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target KadrelBundle kadrel chrome_bridge_demo >/dev/null
host=$(cd "$build" && pwd)/Kadrel.app/Contents/MacOS/KadrelChromeHost

work=$(mktemp -d /tmp/kadrel-e2e.XXXXXX)
home=$work/home
# The temporary home alone decides where the files go.
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME XDG_RUNTIME_DIR KADREL_SOCKET_DIR
# Chromium's own user folder in the temporary home, where the installer finds
# it and writes the host manifest.
chromium_folder="$home/.config/chromium"
log=$work/desktop.log
server_pid='' demo_pid='' browser_pid=''
passed=0 failed=0
pattern='^(not )?ok - '
if [[ $show == 1 ]]; then pattern=''; fi

finish() {
  local status=$?
  # Only what this script started: the browser's own process group, the
  # page server and the desktop program.
  if [[ -n $browser_pid ]] && kill -KILL -- "-$browser_pid" 2>/dev/null; then
    for _ in $(seq 50); do
      kill -0 -- "-$browser_pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  [[ -n $demo_pid ]] && kill -KILL "$demo_pid" 2>/dev/null
  [[ -n $server_pid ]] && kill -KILL "$server_pid" 2>/dev/null
  wait 2>/dev/null
  if [[ $keep == 1 ]]; then echo "e2e: files kept in $work"; else rm -rf "$work"; fi
  return $status
}
trap finish EXIT

pass() {
  passed=$((passed + 1))
  echo "ok - $1"
}

fail() {
  failed=$((failed + 1))
  echo "not ok - $1"
  if [[ $show != 1 && -f $log ]]; then sed 's/^/  desktop: /' "$log"; fi
  if [[ -f $work/chromium.log ]]; then
    grep -iE 'native|kadrel|console|extension' "$work/chromium.log" | tail -20 | sed 's/^/  chromium: /' || true
  fi
  summary
  exit 1
}

# The desktop program's checks count with the script's own.
summary() {
  local ok bad
  ok=$(grep -c '^ok - ' "$log" 2>/dev/null || true)
  bad=$(grep -c '^not ok - ' "$log" 2>/dev/null || true)
  passed=$((passed + ${ok:-0})) failed=$((failed + ${bad:-0}))
  echo "$passed passed, $failed failed"
  echo "e2e: $passed passed, $failed failed"
  echo "e2e: took $((SECONDS - started)) s"
}

# Waits up to $2 seconds for a line starting with $1 in the desktop log;
# prints the rest of the line.
await_line() {
  local prefix=$1 limit=$2 until=$((SECONDS + $2))
  while ((SECONDS < until)); do
    if line=$(grep -m1 "^$prefix" "$log" 2>/dev/null); then
      echo "${line#"$prefix"}"
      return 0
    fi
    if ! kill -0 "$demo_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end.
await_exit() {
  local until=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null; do
    ((SECONDS < until)) || return 1
    sleep 0.1
  done
}

# Our host processes still running (zombies have no command line to match).
hosts() { pgrep -f -- "$host" | tr '\n' ' ' | sed 's/ $//' || true; }

[[ -z $(hosts) ]] || fail "no host of this build runs before the test (found $(hosts))"

# Chromium reads the host manifest from its user folder's NativeMessagingHosts;
# the installer writes it there because the folder exists, as after
# Chromium's first start.
mkdir -p "$chromium_folder"
env -u XDG_CONFIG_HOME -u CHROME_CONFIG_HOME HOME="$home" "$build/KadrelDesktop/src/cli/kadrel" bridge install \
  --bundle "$build/Kadrel.app" --skip-signature-check >"$work/install.log" 2>&1 ||
  fail "the bridge installs from the built bundle: $(cat "$work/install.log")"
manifest=$(sed -n 's/^  host manifest for Chromium: //p' "$work/install.log")
[[ $manifest == "$chromium_folder/NativeMessagingHosts/"*.json && -f $manifest ]] ||
  fail "the host manifest is in Chromium's folder: $(cat "$work/install.log")"
extension=$(sed -n 's/^  extension: //p' "$work/install.log")
[[ -f $extension/manifest.json ]] || fail "the installer names the installed extension: $(cat "$work/install.log")"
pass "the bridge installed from the built bundle into a temporary home"

mkdir -p "$work/pages"
python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$work/pages" >"$work/http.log" 2>&1 &
server_pid=$!
port=''
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9]*\).*/\1/p' "$work/http.log" | head -1)
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || fail "the page server starts on 127.0.0.1"

HOME=$home "$build/examples/chrome_bridge_demo" --home "$home" --pages "$work/pages" \
  --base-url "http://127.0.0.1:$port" --time-limit 150 --hold >"$log" 2>&1 &
demo_pid=$!
start_url=$(await_line "start-url: " 10) || fail "the desktop program listens on the browser socket"

sandbox=()
if [[ $(id -u) -eq 0 ]]; then sandbox=(--no-sandbox); fi
# setsid makes the browser the leader of a process group of its own, so the
# clean-up can end it with everything it started.
HOME=$home setsid "$chromium" "${sandbox[@]}" --headless=new --disable-gpu --disable-quic --no-first-run \
  --no-default-browser-check --disable-background-networking --disable-component-update --disable-sync \
  --enable-logging=stderr --screen-info='{0,0 1920x1080}' \
  --user-data-dir="$chromium_folder" --load-extension="$extension" "$start_url" >"$work/chromium.log" 2>&1 &
browser_pid=$!

# The desktop program runs its checks, reporting each one, and holds the
# last connection once all of them passed.
shown=0
until=$((SECONDS + 160))
while ((SECONDS < until)); do
  total=$(wc -l <"$log")
  if ((total > shown)); then
    sed -n "$((shown + 1)),${total}p" "$log" | grep -E "$pattern" || true
    shown=$total
  fi
  head -n "$shown" "$log" | grep -q '^holding ' && break
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^holding ' "$log" || fail "the desktop program's checks pass"

read -r first_host second_host < <(await_line "hosts: " 1) || fail "the desktop program names its hosts"
[[ $(hosts) == "$second_host" ]] ||
  fail "only the reconnected host $second_host runs, the first ($first_host) ended (running: $(hosts))"
pass "the first host ($first_host) ended; only the new one ($second_host) runs"

kill -TERM "$browser_pid"
await_exit "$browser_pid" 20 || fail "Chromium quits within 20 s"
pass "Chromium quit"
await_exit "$demo_pid" 10 || fail "the desktop program ends after the browser quit"
if wait "$demo_pid"; then demo_status=0; else demo_status=$?; fi
demo_pid=''
sed -n "$((shown + 1)),\$p" "$log" | grep -E "$pattern" || true
((demo_status == 0)) || fail "the desktop program ends with status 0 (it ended with $demo_status)"
for _ in $(seq 50); do
  [[ -z $(hosts) ]] && break
  sleep 0.1
done
[[ -z $(hosts) ]] || fail "no host is left behind after Chromium quit (running: $(hosts))"
pass "no host is left behind after Chromium quit"
summary
