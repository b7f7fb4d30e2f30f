#!/usr/bin/env bash
# Installs what building and testing Kadrel needs on Debian 12, touching apt
# only when a package is missing. Safe to run again. Packages named as
# arguments are wanted too (the end-to-end stage asks for chromium).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git ccache openssl
  libsimdjson-dev libicu-dev liburiparser-dev libpng-dev libjpeg-dev libwebp-dev
  libssl-dev libplist-dev libasio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-randr0-dev libxcb-composite0-dev
  libxcb-image0-dev libxcb-shm0-dev libxcb-keysyms1-dev libxcb-xinput-dev libxcb-res0-dev libcairo2-dev
  libcli11-dev libtomlplusplus-dev libglib2.0-dev systemd
  xvfb openbox x11-apps xterm x11-utils xdotool
  # The window managers the x11 stage runs the application under.
  fluxbox icewm metacity xfwm4 i3-wm dbus-bin
)
# The extension's tests run on Node; any node already on the PATH will do.
if ! command -v node >/dev/null; then packages+=(nodejs); fi
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
