#!/usr/bin/env bash
# The desktop application on a real X server, from a fresh Debian 12 machine:
# builds kadrel-desktop and kadrel, starts Xvfb with two monitors and openbox
# (unless DISPLAY names a server already), opens X programs and Chromium at
# known places (Chromium with the browser bridge installed and three tabs),
# saves scene "Work", scrambles and minimises windows, takes a
# monitor away and restores (the right monitor's windows fall back to the
# first), then brings the monitor back and restores again. On a server of the
# caller's own the monitors are left alone and only the second restore runs. Prints every
# window's frame at each step, the restores' outcomes, and where the
# screenshots and the scene's preview lie. Everything runs in a temporary
# home, kept for a look; every program started here ends with the script.
# Then Chromium is closed and started again with an empty window, and a
# restore has the extension reopen the saved window with its tabs. Last,
# xclock and xlogo are closed, and a restore starts them again (from the
# command lines the scene recorded) and places their windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh xvfb openbox x11-apps xterm x11-utils x11-xserver-utils xdotool imagemagick chromium

# Only the two programs the demo runs: the rest of the tree is not needed here.
build=${KADREL_BUILD_DIR:-build/demo}
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DKADREL_WARNINGS_AS_ERRORS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKADREL_BUILD_TESTS=OFF -DKADREL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --target kadrel-desktop kadrel KadrelBundle -j "$(nproc)"
bin=$(cd "$build" && pwd)/KadrelDesktop/src
desktop=$bin/app/kadrel-desktop
kadrel=$bin/cli/kadrel

work=$(mktemp -d /tmp/kadrel-desktop-demo.XXXXXX)
export HOME=$work/home
mkdir -p "$HOME"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_RUNTIME_DIR KADREL_SOCKET_DIR

pids=()
finish() {
  local status=$?
  trap - EXIT INT TERM
  # Newest first, so the application and the programs go before their X server.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM -- "-${pids[i]}" 2>/dev/null || true; done
  for _ in $(seq 30); do
    local alive=0
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
    ((alive)) || break
    sleep 0.1
  done
  for pid in "${pids[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Starts a program as the leader of a session of its own, so that clean-up
# ends whatever it starts too (Chromium's helpers, xterm's shell). Disowned,
# so the shell does not report how each one ended (Chromium sometimes traps on
# the way out).
start() {
  setsid "$@" >>"$work/programs.log" 2>&1 &
  pids+=("$!")
  disown "$!"
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "demo: timed out waiting for: $*" >&2
  return 1
}

monitors() { xrandr --listmonitors | sed 's/^/  /'; }

own_server=0
if [[ -z ${DISPLAY:-} ]]; then
  own_server=1
  # Xvfb picks a free display number and writes it to the descriptor.
  exec 5>"$work/display"
  start Xvfb -displayfd 5 -screen 0 3840x1080x24 -nolisten tcp -noreset +extension RANDR
  exec 5>&-
  wait_for 100 test -s "$work/display"
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
  # Two monitors side by side. Xvfb's own output makes a monitor over the whole
  # screen; switching it off (keeping the screen's size) leaves only these two.
  xrandr --setmonitor '*LEFT' 1920/508x1080/286+0+0 none
  xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none
  xrandr --fb 3840x1080 --output screen --off
  start openbox --sm-disable
  wait_for 100 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
  xsetroot -solid '#3b4252'
fi
echo "X display $DISPLAY, monitors:"
monitors

client_ids() { xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr -d ','; }
client_count() { client_ids | wc -w; }

start xterm -geometry 80x24+60+80 -title Notes -e sh -c 'echo Kadrel demo; exec sleep 100000'
start xclock -geometry 300x300+1100+120
echo "${pids[-1]}" >"$work/xclock.pid"
start xeyes -geometry 400x250+1300+600
start xlogo -geometry 500x400+2100+100
echo "${pids[-1]}" >"$work/xlogo.pid"

# The application first, so the browser's extension finds it when it starts.
start "$desktop"
desktop_pid=${pids[-1]}
wait_for 100 "$kadrel" status

# Chrome support as a user installs it: Chromium's own user folder in the
# home, the host manifest written there, the extension loaded from Kadrel's
# copy. Its pages come from 127.0.0.1.
mkdir -p "$HOME/.config/chromium" "$work/pages"
"$kadrel" bridge install --bundle "$(cd "$build" && pwd)/Kadrel.app" --skip-signature-check | sed 's/^/  /'
for page in Mail Calendar Notes; do
  echo "<title>$page</title><body style='background:#234'><h1 style='color:white'>$page</h1>" >"$work/pages/$page.html"
done
start python3 -c '
import functools, http.server, os, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2] + ".new", "w").write(str(server.server_port))
os.rename(sys.argv[2] + ".new", sys.argv[2])
server.serve_forever()' "$work/pages" "$work/port"
wait_for 100 test -s "$work/port"
base="http://127.0.0.1:$(cat "$work/port")"

# Started as a user starts it (no --user-data-dir): Chromium with three tabs.
chromium_start() {
  start chromium --no-sandbox --disable-gpu --no-first-run --no-default-browser-check \
    --disable-background-networking --disable-component-update --password-store=basic \
    --load-extension="$HOME/.local/share/Kadrel/ChromeExtension" "$@"
  chromium_pid=${pids[-1]}
  wait_for 300 sh -c "'$kadrel' bridge status | grep -q 'has said hello'"
}
chromium_start --window-position=2700,300 --window-size=900,600 "$base/Mail.html" "$base/Calendar.html" \
  "$base/Notes.html"
wait_for 300 sh -c "[ \$(xprop -root _NET_CLIENT_LIST | tr ',' '\n' | grep -c 0x) -ge 5 ]"
# Let Chromium draw its page and openbox settle the last placements.
sleep 2

# The window of a program, by its WM_CLASS.
window_of() { xdotool search --onlyvisible --class "$1" | head -n1; }

# Every managed window's outer frame (decorations included) in global space,
# in the order of openbox's client list.
frames() {
  local id info x y w h extents left right top bottom title state
  for id in $(client_ids); do
    info=$(xwininfo -id "$id")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r left right top bottom <<<"${extents:-0,0,0,0}"
    title=$(xdotool getwindowname "$id")
    state=
    if xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN; then state=" minimised"; fi
    printf '  %-20.20s x=%5d y=%5d w=%5d h=%5d%s\n' "$title" $((x - left)) $((y - top)) \
      $((w + left + right)) $((h + top + bottom)) "$state"
  done
}

shot() { import -window root "$work/$1.png"; }

echo
echo "Frames before:"
frames
shot before
echo
echo "$ kadrel new Work"
"$kadrel" new Work
"$kadrel" preview Work -o "$work/preview.png"
# The browser windows of a scene and their tabs, as the scene file has them.
tabs() {
  python3 - "$HOME/.local/share/Kadrel/Scenes/scenes.json" "$1" <<'PY'
import json, sys
for scene in json.load(open(sys.argv[1])):
    if scene["name"] != sys.argv[2]:
        continue
    for window in scene["windows"]:
        browser = window.get("browser")
        if not browser:
            continue
        print(f'  {window["appName"]} window "{window["title"]}":')
        for i, tab in enumerate(browser["tabs"]):
            mark = " (selected)" if i == browser["selectedIndex"] else ""
            print(f'    {tab["url"]}{" pinned" if tab["pinned"] else ""}{mark}')
PY
}
echo "Saved tabs:"
tabs Work

# Scramble: move and shrink two windows, minimise two others, and take the
# right monitor away (only on our own server: never a caller's real screen).
xterm_id=$(window_of xterm)
xclock_id=$(window_of xclock)
xeyes_id=$(window_of xeyes)
xlogo_id=$(window_of xlogo)
xdotool windowsize "$xterm_id" 300 200 windowmove "$xterm_id" 900 500
xdotool windowmove "$xclock_id" 40 700
xdotool windowminimize "$xeyes_id"
xdotool windowminimize "$xlogo_id"
if ((own_server)); then xrandr --delmonitor RIGHT; fi
sleep 1
echo
echo "Frames scrambled:"
frames
echo "Monitors:"
monitors
shot scrambled

# A restore reports "completed" only if every window went back; without the
# right monitor some fall back to the first one, so its exit status is shown
# rather than ending the demo.
restore() {
  echo "$ kadrel restore Work"
  local status=0
  "$kadrel" restore Work || status=$?
  echo "(exit status $status)"
  sleep 1
}

if ((own_server)); then
  echo
  restore
  echo
  echo "Frames after restoring on one monitor:"
  frames
  shot one-monitor

  xrandr --setmonitor RIGHT 1920/508x1080/286+1920+0 none
  sleep 1
  echo
  echo "Monitor RIGHT back:"
  monitors
fi
echo
restore
echo
echo "Frames after:"
frames
shot after

# Chromium is closed and started again with an empty window; the restore has
# the extension reopen the saved window with its tabs, and places it.
echo
echo "Chromium closes, and starts again with an empty window."
kill -TERM -- "-$chromium_pid"
wait_for 200 sh -c "! xdotool search --onlyvisible --class chromium"
chromium_start
wait_for 300 sh -c "xdotool search --onlyvisible --class chromium"
sleep 1
restore
echo "Frames after reopening:"
frames
shot reopened
"$kadrel" new Reopened >/dev/null
echo "Reopened tabs:"
tabs Reopened
"$kadrel" delete Reopened >/dev/null

# xlogo moves and the scene is recorded again; then xclock and xlogo are
# closed. The restore starts each once, with the command line the scene
# recorded (no shell): xlogo opens where its command line puts it, and Kadrel
# places it where it was recorded.
echo
echo "xlogo moves to 2400,500 and the scene is recorded again; xclock and xlogo close."
xdotool windowmove "$xlogo_id" 2400 500
sleep 0.5
"$kadrel" record Work | sed 's/^/  /'
for program in xclock xlogo; do
  pid=$(pgrep -s "$(cat "$work/$program.pid")" -x "$program" || true)
  [[ -n $pid ]] && kill -TERM "$pid"
done
wait_for 100 sh -c "! xdotool search --onlyvisible --class 'xclock|xlogo'"
frames
restore
# What the application started is its children: ended with the demo.
for child in $(pgrep -P "$desktop_pid" || true); do pids+=("$child"); done
echo "Frames after starting them again:"
frames
shot relaunched

echo
echo "Before:          $work/before.png"
echo "Scrambled:       $work/scrambled.png"
if ((own_server)); then echo "One monitor:     $work/one-monitor.png"; fi
echo "After:           $work/after.png"
echo "Reopened:        $work/reopened.png"
echo "Started again:   $work/relaunched.png"
echo "Scene preview:   $work/preview.png"
echo "Scenes:          $HOME/.local/share/Kadrel/Scenes"
echo "Programs' log:   $work/programs.log"
