#!/usr/bin/env bash
# The main job: builds the library with the development-machine tools and
# runs the demo against the simulated image-algorithm library.
#   scripts/demo.sh
# Build folder: build/demo (SNS_BUILD moves it). SENSOR_DEVICE_ROOT, when
# set, is the device folder the demo uses; otherwise it works on a fresh
# copy of the sample device tree (device/).
# As root, missing Debian packages are installed; otherwise they are named.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sns_require_packages "${SNS_PKGS_DEMO[@]}"

dir=$SNS_BUILD/demo
mkdir -p "$dir"
echo "building the demo in $dir ..."
sns_logged "$dir/configure.log" cmake -S "$SNS_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$SNS_BUILD_TYPE" -DSNS_BUILD_TESTS=OFF -DSNS_BUILD_TOOLS=ON
sns_logged "$dir/build.log" cmake --build "$dir" -j "$SNS_JOBS" --target demo
echo
exec "$dir/tools/demo" "$@"
