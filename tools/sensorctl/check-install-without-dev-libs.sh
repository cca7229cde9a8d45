#!/usr/bin/env bash
# The package without our stand-ins (-DSNS_INSTALL_DEV_LIBS=OFF, as for the
# camera) installs no program that needs them: sensorctl runs only with
# libsensorplatform.so and libiasim.so beside it.
#   check-install-without-dev-libs.sh SOURCE_FOLDER
set -euo pipefail
src=${1:?usage: check-install-without-dev-libs.sh SOURCE_FOLDER}
work=$(mktemp -d "${TMPDIR:-/tmp}/sensorctl-install-nodev.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work/build" -DSNS_BUILD_TESTS=OFF -DSNS_INSTALL_DEV_LIBS=OFF >"$work/configure.log"
# What the package holds without the tools.
cmake --build "$work/build" -j 2 --target sensordll >"$work/build.log"
if ! cmake --install "$work/build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "the install without the stand-ins wants more than the library" >&2
    exit 1
fi
if [[ -e $work/prefix/bin/sensorctl ]]; then
    echo "bin/sensorctl is installed without libsensorplatform.so and libiasim.so" >&2
    exit 1
fi
echo "the install without the stand-ins holds no program that needs them"
