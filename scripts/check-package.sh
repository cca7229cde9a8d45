#!/usr/bin/env bash
# Checks the installed package the way an integrator uses it: installs the
# library into a temporary prefix, builds examples/host_program against
# that prefix with find_package(sensordll) and once with pkg-config, builds
# a host that calls only the controller through pkg-config under the
# linker's --as-needed, and runs them against the simulated image-algorithm
# library on temporary copies of the sample device tree (device/).
#   scripts/check-package.sh [BUILD_DIR]
# BUILD_DIR: a configured and built native tree (e.g. build/native); without
# it, the library is built first in a temporary folder.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/sensordll-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

build=${1:-}
if [[ -z $build ]]; then
    build=$work/build
    echo "building the library in $build ..."
    sns_logged "$work/configure.log" cmake -S "$SNS_ROOT" -B "$build" -DSNS_BUILD_TESTS=OFF -DSNS_BUILD_TOOLS=OFF
    sns_logged "$work/build.log" cmake --build "$build" -j "$SNS_JOBS"
fi
[[ -f $build/CMakeCache.txt ]] || sns_die "$build is not a configured build folder"

prefix=$work/prefix
echo "install: $prefix"
sns_logged "$work/install.log" cmake --install "$build" --prefix "$prefix"
# The hooks of our host platform are not platform declarations.
for hook in HostClock.h DeviceRoot.h; do
    [[ -z $(find "$prefix" -path "*/platform/$hook") ]] || sns_die "$hook is installed among the platform declarations"
done

# A device folder of its own for each run.
device_copy() {
    mkdir -p "$1"
    cp -r "$SNS_ROOT/device/." "$1"
}

echo "find_package: examples/host_program"
example=$work/example
sns_logged "$work/example-configure.log" cmake -S "$SNS_ROOT/examples/host_program" -B "$example" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_PACKAGE_NO_PACKAGE_REGISTRY=ON
found=$(sed -n 's/^sensordll_DIR:PATH=//p' "$example/CMakeCache.txt")
[[ $found == "$prefix"/* ]] || sns_die "find_package found sensordll in '$found', not in the installed prefix"
sns_logged "$work/example-build.log" cmake --build "$example" -j "$SNS_JOBS"
device_copy "$work/device-cmake"
sns_logged "$work/example-run.log" env SENSOR_DEVICE_ROOT="$work/device-cmake" "$example/host_program"
tail -n 1 "$work/example-run.log"

echo "pkg-config: sensordll-host"
pcdir=$(dirname "$(find "$prefix" -name sensordll.pc -print -quit)")
[[ -d $pcdir ]] || sns_die "no sensordll.pc below $prefix"
flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs sensordll-host) ||
    sns_die "pkg-config cannot read sensordll-host.pc"
libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir sensordll)
# shellcheck disable=SC2086  # the flags are words
sns_logged "$work/pkgconfig-build.log" "${CXX:-c++}" -std=c++17 -Wall -Wextra \
    "$SNS_ROOT/examples/host_program/main.cpp" $flags -Wl,-rpath,"$libdir" -o "$work/host_program_pc"
device_copy "$work/device-pc"
sns_logged "$work/pkgconfig-run.log" env SENSOR_DEVICE_ROOT="$work/device-pc" "$work/host_program_pc"
tail -n 1 "$work/pkgconfig-run.log"

# A host that calls only the controller: every reference to our stand-ins
# comes from libsensordll.so itself, so with --as-needed they count only
# when they follow it on the link line.
echo "pkg-config: a controller-only host, --as-needed"
cat >"$work/controller_only.cpp" <<'CPP'
#include <stdio.h>

#include "ISensorController.h"
#include "SensorTypes.h"

int main() {
    ModuleConfigure module;
    module.setDetail("(max_scheme=4)(isInfrared=1)");
    ISensorController controller;
    bool ok = controller.init(module);
    int value = 0;
    ok = controller.setParameter(KEY_BRIGHTNESS, 61, true) == SNS_SUCCESS && ok;
    ok = controller.getParameter(KEY_BRIGHTNESS, value) && value == 61 && ok;
    ok = controller.flush() == SNS_SUCCESS && ok;
    controller.uinit();
    printf("controller-only host: %s\n", ok ? "all steps passed" : "a step failed");
    return ok ? 0 : 1;
}
CPP
# shellcheck disable=SC2086  # the flags are words
sns_logged "$work/controller-build.log" "${CXX:-c++}" -std=c++17 -Wall -Wextra -Wl,--as-needed \
    "$work/controller_only.cpp" $flags -Wl,-rpath,"$libdir" -o "$work/controller_only"
device_copy "$work/device-controller"
sns_logged "$work/controller-run.log" env SENSOR_DEVICE_ROOT="$work/device-controller" "$work/controller_only"
tail -n 1 "$work/controller-run.log"
[[ -s $work/device-controller/mnt/mtd/code/config_file/sensor0.cfg ]] ||
    sns_die "the controller-only host stored no scheme below its device root"
echo "package ok"
