#!/usr/bin/env bash
# Builds sensord (and sensorctl, for sensorctl --connect) and serves the
# camera's image settings page on a fresh copy of the sample device tree
# (removed when sensord stops), or on the folder that --root names.
#   scripts/serve.sh [--dome] [--root DIR] [SENSORD OPTIONS]
# --dome makes the copy a dome camera (the dome style documents); other
# options go to sensord, e.g. --time 07:55 --speed 60 to watch a morning's
# switches, or --listen 127.0.0.1:9000. Stop it with Ctrl-C.
# Build folder: build/serve (SNS_BUILD moves it).
# As root, missing Debian packages are installed; otherwise they are named.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

dome=0
root=
args=()
want_root=0
for arg in "$@"; do
    if [[ $want_root -eq 1 ]]; then
        # An option where the folder belongs: --root was given none.
        if [[ $arg == -* ]]; then break; fi
        root=$arg; want_root=0; continue
    fi
    case $arg in
        --dome) dome=1 ;;
        --root) want_root=1 ;;
        --root=*) root=${arg#--root=} ;;
        -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) args+=("$arg") ;;
    esac
done

sns_require_packages "${SNS_PKGS_SERVE[@]}"
sns_scene_photo

dir=$SNS_BUILD/serve
mkdir -p "$dir"
echo "building sensord in $dir ..."
sns_logged "$dir/configure.log" cmake -S "$SNS_ROOT" -B "$dir" -DSNS_BUILD_TESTS=OFF -DSNS_BUILD_TOOLS=ON \
    -DSNS_REQUIRE_SENSORD=ON
sns_logged "$dir/build.log" cmake --build "$dir" -j "$SNS_JOBS" --target sensord sensorctl

if [[ $want_root -eq 1 ]]; then
    echo "serve.sh: --root needs a folder" >&2
    exit 2
fi
echo
if [[ -n $root ]]; then
    # A folder of the user's: served as it is, kept at the end.
    device=$root
    if [[ $dome -eq 1 ]]; then
        echo "serve.sh: --dome changes only a fresh copy; set deviceType in $root's machineinfo.ini instead" >&2
        exit 2
    fi
    echo "device folder: $device (served as it is and kept)"
else
    device=$(mktemp -d "${TMPDIR:-/tmp}/sensord-device.XXXXXX")
    trap 'rm -rf "$device"' EXIT
    cp -r "$SNS_ROOT/device/." "$device"
    if [[ $dome -eq 1 ]]; then
        sed -i 's/^deviceType=.*/deviceType=4/' "$device/mnt/mtd/code/factory_setting/machineinfo.ini"
    fi
    echo "device folder: $device (a fresh copy of device/, removed at the end)"
fi
echo "sensorctl for --connect: $dir/tools/sensorctl/sensorctl"
echo "open the address that sensord prints below in a browser; Ctrl-C stops it"
echo
# Not exec: the trap removes the copy after sensord's clean stop.
status=0
"$dir/tools/sensord/sensord" -q --root "$device" "${args[@]}" || status=$?
exit $status
