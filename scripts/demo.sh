#!/usr/bin/env bash
# The main job: builds sensorctl (the library, our host platform and the
# simulated image-algorithm library with it) and runs its demo, a short
# tour of the controller on a fresh copy of the sample device tree.
#   scripts/demo.sh [SENSORCTL OPTIONS]
# e.g. scripts/demo.sh --fps 25,60 (options go before "demo").
# Build folder: build/demo (SNS_BUILD moves it). Afterwards the program is
# build/demo/tools/sensorctl/sensorctl; "sensorctl --help" lists what it does.
# As root, missing Debian packages are installed; otherwise they are named.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

sns_require_packages "${SNS_PKGS_DEMO[@]}"

dir=$SNS_BUILD/demo
mkdir -p "$dir"
echo "building sensorctl in $dir ..."
sns_logged "$dir/configure.log" cmake -S "$SNS_ROOT" -B "$dir" -DSNS_BUILD_TESTS=OFF -DSNS_BUILD_TOOLS=ON
sns_logged "$dir/build.log" cmake --build "$dir" -j "$SNS_JOBS" --target sensorctl
echo
exec "$dir/tools/sensorctl/sensorctl" "$@" demo
