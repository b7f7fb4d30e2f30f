#!/usr/bin/env bash
# Checks the systemd user unit as systemd reads it: `systemd-analyze --user
# verify` on the configured unit, with ExecStart pointed at the built
# kadrel-desktop (the installed path does not exist before installation).
# Any complaint, even one systemd only warns about, fails the test.
#   verify-unit.sh UNIT EXECUTABLE
# Exit status 77 (skipped) when systemd-analyze is not installed.
set -euo pipefail
unit=$1 executable=$2

if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed (Debian package systemd): the unit is not verified"
  exit 77
fi

work=$(mktemp -d /tmp/kadrel-unit.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The user manager's runtime folder, which a test machine may not have.
mkdir -m 0700 "$work/runtime"
sed "s|^ExecStart=.*|ExecStart=$executable|" "$unit" >"$work/kadrel-desktop.service"

echo "\$ systemd-analyze --user verify kadrel-desktop.service"
status=0
output=$(cd "$work" && XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user verify ./kadrel-desktop.service 2>&1) ||
  status=$?
echo "${output:-(no complaints)}"
echo "exit status $status"
[[ $status == 0 && -z $output ]]
