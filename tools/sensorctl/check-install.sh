#!/usr/bin/env bash
# The installed sensorctl: installs the build into a temporary prefix, moves
# the prefix elsewhere, and runs bin/sensorctl there without any hint where
# the sample device tree is: it must find share/sensorctl/device from its
# own folder and its libraries from ../lib.
#   check-install.sh BUILD_FOLDER
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_FOLDER}
work=$(mktemp -d "${TMPDIR:-/tmp}/sensorctl-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >"$work/install.log"
mv "$work/first" "$work/moved"
unset SENSORCTL_SAMPLE_TREE SENSOR_DEVICE_ROOT
out=$(cd "$work" && "$work/moved/bin/sensorctl" --root "$work/device" --create -q get brightness 2>"$work/err")
err=$(cat "$work/err")
expected_err="sensorctl: note: created the device folder $work/device from the sample device tree $work/moved/share/sensorctl/device"
if [[ $out != "KEY_BRIGHTNESS = 50" || $err != "$expected_err" ]]; then
    echo "installed sensorctl: unexpected result" >&2
    echo "out: $out" >&2
    echo "err: $err" >&2
    exit 1
fi
echo "installed sensorctl found its sample tree and libraries after the move"
