#!/usr/bin/env bash
# Builds and runs every test lane:
#   native  x86-64 build, the whole suite, the export check of libsensordll.so,
#           the example host program, the layout of changed lines
#   asan    the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan    the concurrency tests under ThreadSanitizer
#   armel   cross build for ARMv5TE soft-float in the build type the camera
#           ships (SNS_ARMEL_BUILD_TYPE, default Release), its stripped
#           size, the export check of the stripped library, the whole suite
#           under qemu-arm
#
# usage: scripts/test.sh [--native] [--clean] [LANE...]
#   no lane     all four lanes
#   --native    the native lane only (quick)
#   --clean     wipe each lane's build folder first
# Build folders: build/<lane> (SNS_BUILD moves them); SNS_JOBS sets the
# parallelism (default: the number of cores), SNS_BUILD_TYPE the CMake
# build type of the host lanes (default: Debug).
# As root, missing Debian packages are installed; otherwise they are named.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

lanes=()
clean=0
for arg in "$@"; do
    case $arg in
        --native) lanes+=(native) ;;
        --clean) clean=1 ;;
        native|asan|tsan|armel) lanes+=("$arg") ;;
        -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $arg (see --help)" >&2; exit 2 ;;
    esac
done
[[ ${#lanes[@]} -eq 0 ]] && lanes=(native asan tsan armel)

has_lane() {
    local lane
    for lane in "${lanes[@]}"; do [[ $lane == "$1" ]] && return 0; done
    return 1
}

sns_section "Packages"
packages=("${SNS_PKGS_NATIVE[@]}")
has_lane armel && packages+=("${SNS_PKGS_CROSS[@]}")
sns_require_packages "${packages[@]}"
echo "ok"

# Lanes run in subshells; their times go through this file.
timings=$(mktemp)
trap 'rm -f "$timings"' EXIT
record_time() {
    echo "$1 $2 $3" >>"$timings"
}

# configure_and_build LANE DIR [cmake args...] [-- targets...]
configure_and_build() {
    local lane=$1 dir=$2
    shift 2
    local args=() targets=()
    while [[ $# -gt 0 && $1 != -- ]]; do args+=("$1"); shift; done
    [[ $# -gt 0 ]] && { shift; targets=("$@"); }
    [[ $clean -eq 1 ]] && rm -rf "$dir"
    mkdir -p "$dir"
    local start
    start=$(sns_now)
    echo "configure: ${args[*]:-(defaults)}"
    sns_logged "$dir/configure.log" cmake -S "$SNS_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$SNS_BUILD_TYPE" "${args[@]}"
    echo "build: -j$SNS_JOBS ${targets[*]:-all}"
    local target_args=()
    [[ ${#targets[@]} -gt 0 ]] && target_args=(--target "${targets[@]}")
    sns_logged "$dir/build.log" cmake --build "$dir" -j "$SNS_JOBS" "${target_args[@]}"
    sns_show_warnings "$dir/build.log"
    record_time "$lane" build $(( $(sns_now) - start ))
}

# run_ctest LANE DIR [prefix command...] -- [ctest args...]
run_ctest() {
    local lane=$1 dir=$2
    shift 2
    local prefix=()
    while [[ $# -gt 0 && $1 != -- ]]; do prefix+=("$1"); shift; done
    [[ $# -gt 0 ]] && shift
    local log=$dir/ctest.log start status=0
    start=$(sns_now)
    echo "ctest: -j$SNS_JOBS $*"
    (cd "$dir" && "${prefix[@]}" ctest --output-on-failure --no-tests=error -j "$SNS_JOBS" "$@") >"$log" 2>&1 || status=$?
    record_time "$lane" tests $(( $(sns_now) - start ))
    if [[ $status -ne 0 ]]; then
        # Everything but the passing tests' lines.
        grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed' "$log" >&2 || true
        echo "failed: ctest in $dir (full log: $log)" >&2
        return 1
    fi
    grep -E '^[0-9]+% tests passed|^Total Test time' "$log"
}

lane_native() {
    sns_section "Lane native: x86-64"
    local dir=$SNS_BUILD/native args=(-DSNS_REQUIRE_SENSORD=ON)
    [[ -f $SNS_ROOT/bench/CMakeLists.txt ]] && args+=(-DSNS_BUILD_BENCH=ON)
    configure_and_build native "$dir" "${args[@]}"
    echo "exports:"
    "$SNS_ROOT/scripts/check-exports.sh" "$dir/libsensordll.so"
    run_ctest native "$dir" --
    echo "package:"
    "$SNS_ROOT/scripts/check-package.sh" "$dir"
    echo "format:"
    "$SNS_ROOT/scripts/check-format.sh"
}

lane_asan() {
    sns_section "Lane asan: AddressSanitizer + UndefinedBehaviorSanitizer"
    local dir=$SNS_BUILD/asan
    configure_and_build asan "$dir" -DSNS_SANITIZE=address,undefined -DSNS_REQUIRE_SENSORD=ON
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_init_order=1:check_initialization_order=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        run_ctest asan "$dir" --
}

lane_tsan() {
    sns_section "Lane tsan: ThreadSanitizer, concurrency tests"
    local dir=$SNS_BUILD/tsan targets=() file
    for file in "$SNS_ROOT"/tests/*concurrency*_test.cpp; do
        [[ -e $file ]] && targets+=("$(basename "$file" .cpp)")
    done
    if [[ ${#targets[@]} -eq 0 ]]; then
        echo "no concurrency tests (tests/*concurrency*_test.cpp) yet: nothing to run"
        return 0
    fi
    configure_and_build tsan "$dir" -DSNS_SANITIZE=thread -DSNS_BUILD_TOOLS=OFF -- "${targets[@]}"
    # Some kernels map memory where this ThreadSanitizer cannot work; without
    # address randomisation it can.
    local prefix=()
    if ! "$dir/tests/${targets[0]}" --gtest_list_tests >"$dir/tsan-probe.log" 2>&1; then
        if setarch "$(uname -m)" -R "$dir/tests/${targets[0]}" --gtest_list_tests >/dev/null 2>&1; then
            echo "note: ThreadSanitizer needs setarch -R on this kernel"
            prefix=(setarch "$(uname -m)" -R)
        else
            cat "$dir/tsan-probe.log" >&2
            sns_die "the ThreadSanitizer build of ${targets[0]} does not start"
        fi
    fi
    TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
        run_ctest tsan "$dir" "${prefix[@]}" -- -R concurrency
}

lane_armel() {
    sns_section "Lane armel: ARMv5TE soft-float under qemu-arm -cpu arm926"
    local dir=$SNS_BUILD/armel
    [[ $clean -eq 1 ]] && rm -rf "$dir"
    mkdir -p "$dir"
    echo "sysroot: $dir/sysroot"
    "$SNS_ROOT/cmake/armel-sysroot.sh" "$dir/sysroot"
    local keep=$clean
    clean=0
    configure_and_build armel "$dir" \
        -DCMAKE_TOOLCHAIN_FILE="$SNS_ROOT/cmake/arm-linux-gnueabi.cmake" \
        -DSNS_ARMEL_SYSROOT="$dir/sysroot" \
        -DCMAKE_BUILD_TYPE="$SNS_ARMEL_BUILD_TYPE"
    clean=$keep
    # The camera's ABI: ARMv5TE code, floating point in core registers.
    local attrs
    attrs=$(arm-linux-gnueabi-readelf -A "$dir/libsensordll.so")
    grep -q 'Tag_CPU_arch: v5TE' <<<"$attrs" || sns_die "libsensordll.so is not ARMv5TE code"
    if grep -q 'Tag_ABI_VFP_args' <<<"$attrs"; then sns_die "libsensordll.so passes floats in VFP registers"; fi
    echo "abi: ARMv5TE, soft-float"
    # What the camera gets: the library stripped of everything but its
    # dynamic symbols.
    local shipped=$dir/ship/libsensordll.so
    mkdir -p "$dir/ship"
    arm-linux-gnueabi-strip --strip-unneeded -o "$shipped" "$dir/libsensordll.so"
    echo "size: $(stat -c %s "$shipped") bytes stripped ($SNS_ARMEL_BUILD_TYPE, $shipped)"
    echo "exports:"
    NM=arm-linux-gnueabi-nm READELF=arm-linux-gnueabi-readelf \
        "$SNS_ROOT/scripts/check-exports.sh" "$shipped"
    run_ctest armel "$dir" --
}

# Every lane runs even when an earlier one failed; the result counts all.
total_start=$(sns_now)
failed=()
for lane in native asan tsan armel; do
    if has_lane "$lane"; then
        set +e
        (set -e; "lane_$lane")
        status=$?
        set -e
        [[ $status -eq 0 ]] || failed+=("$lane")
    fi
done

lane_time() {
    awk -v lane="$1" -v what="$2" '$1 == lane && $2 == what { t += $3 } END { print t + 0 }' "$timings"
}
sns_section "Timings (seconds)"
printf '  %-7s %7s %7s\n' lane build tests
for lane in native asan tsan armel; do
    if has_lane "$lane"; then
        printf '  %-7s %7s %7s\n' "$lane" "$(lane_time "$lane" build)" "$(lane_time "$lane" tests)"
    fi
done
printf '  %-7s %15s\n' total "$(( $(sns_now) - total_start ))"

if [[ ${#failed[@]} -gt 0 ]]; then
    echo "FAILED lanes: ${failed[*]}" >&2
    exit 1
fi
echo "all lanes passed: ${lanes[*]}"
