#!/usr/bin/env bash
# Builds and runs every test lane:
#   native  x86-64 build, the whole suite, the export check of libsensordll.so,
#           the example host program, the layout of changed lines
#   asan    the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan    the concurrency tests under ThreadSanitizer
#   armel   cross build for ARMv5TE soft-float in the build type the camera
#           ships (SNS_ARMEL_BUILD_TYPE, default MinSizeRel), its stripped
#           size, the export check of the stripped library, the whole suite
#           under qemu-arm
#   fuzz    the libFuzzer targets of tests/fuzz/ (clang, AddressSanitizer and
#           UndefinedBehaviorSanitizer), each from its seed corpus for a
#           bounded time; any crash, leak or sanitizer report fails
#   board   an emulated ARM926 camera board (qemu-system-arm, a kernel built
#           from Debian's source, JFFS2 on NOR flash): the demo, the suite's
#           file, report and thread tests, the costs in guest instructions,
#           power cuts by killing the board and their control run
#
# usage: scripts/test.sh [--native] [--clean] [--fuzz-time=SECONDS] [--fuzz-jobs=N]
#                        [--board-cuts=N] [LANE...]
#   no lane     all six lanes
#   --native    the native lane only (quick)
#   --clean     wipe each lane's build folder first
#   --fuzz-time seconds per fuzz target (default 30, or SNS_FUZZ_SECONDS)
#   --fuzz-jobs fuzzing processes per target, sharing its corpus (default 1,
#               or SNS_FUZZ_JOBS); for long campaigns on many cores
#   --board-cuts power cuts of the board lane (default 300, or
#               SNS_BOARD_CUTS; the control run makes a third as many)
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
        --fuzz-time=*) SNS_FUZZ_SECONDS=${arg#--fuzz-time=} ;;
        --fuzz-jobs=*) SNS_FUZZ_JOBS=${arg#--fuzz-jobs=} ;;
        --board-cuts=*) SNS_BOARD_CUTS=${arg#--board-cuts=} ;;
        native|asan|tsan|armel|fuzz|board) lanes+=("$arg") ;;
        -h|--help) sed -n '2,32p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "unknown argument: $arg (see --help)" >&2; exit 2 ;;
    esac
done
[[ ${#lanes[@]} -eq 0 ]] && lanes=(native asan tsan armel fuzz board)
SNS_FUZZ_SECONDS=${SNS_FUZZ_SECONDS:-30}
[[ $SNS_FUZZ_SECONDS =~ ^[1-9][0-9]*$ ]] || { echo "--fuzz-time wants whole seconds: $SNS_FUZZ_SECONDS" >&2; exit 2; }
SNS_FUZZ_JOBS=${SNS_FUZZ_JOBS:-1}
[[ $SNS_FUZZ_JOBS =~ ^[1-9][0-9]*$ ]] || { echo "--fuzz-jobs wants a whole number: $SNS_FUZZ_JOBS" >&2; exit 2; }
SNS_BOARD_CUTS=${SNS_BOARD_CUTS:-300}
[[ $SNS_BOARD_CUTS =~ ^[1-9][0-9]*$ ]] || { echo "--board-cuts wants a whole number: $SNS_BOARD_CUTS" >&2; exit 2; }

has_lane() {
    local lane
    for lane in "${lanes[@]}"; do [[ $lane == "$1" ]] && return 0; done
    return 1
}

sns_section "Packages"
packages=("${SNS_PKGS_NATIVE[@]}")
has_lane armel && packages+=("${SNS_PKGS_CROSS[@]}")
has_lane fuzz && packages+=("${SNS_PKGS_FUZZ[@]}")
if has_lane board; then
    sns_enable_armel
    packages+=("${SNS_PKGS_BOARD[@]}")
fi
sns_require_packages "${packages[@]}"
# The ONVIF client tests of the lanes that run sensord's tests.
if has_lane native || has_lane asan; then
    sns_install_onvif_npm
    sns_scene_photo
fi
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
    LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$SNS_ROOT/tests/lsan.supp:print_suppressions=0} \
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
    local size
    size=$(stat -c %s "$shipped")
    echo "size: $size bytes stripped ($SNS_ARMEL_BUILD_TYPE, $shipped)"
    if [[ $SNS_ARMEL_BUILD_TYPE == MinSizeRel ]] && ((size > SNS_ARMEL_SIZE_GOAL)); then
        sns_die "the stripped libsensordll.so takes $size bytes, more than the $SNS_ARMEL_SIZE_GOAL the camera has for it"
    fi
    # The code and the read-only-after-relocation data end on one page
    # boundary of the file: what the code may grow before it pads a page.
    local text relro used
    text=$(arm-linux-gnueabi-readelf -lW "$shipped" | awk '$1 == "LOAD" { print $5; exit }')
    relro=$(arm-linux-gnueabi-readelf -lW "$shipped" | awk '$1 == "GNU_RELRO" { print $5 }')
    if [[ -n $text && -n $relro ]]; then
        used=$((text + relro))
        echo "room: $(((used + 4095) / 4096 * 4096 - used)) bytes of code before the file grows by a page"
    fi
    echo "exports:"
    NM=arm-linux-gnueabi-nm READELF=arm-linux-gnueabi-readelf \
        "$SNS_ROOT/scripts/check-exports.sh" "$shipped"
    run_ctest armel "$dir" --
}

# fuzz_target DIR TARGET: runs one target for SNS_FUZZ_SECONDS from its seed
# corpus (and what earlier runs of this folder added), in SNS_FUZZ_JOBS
# processes; the summary line goes to DIR/TARGET.summary.
fuzz_target() {
    local dir=$1 target=$2
    local src=$SNS_ROOT/tests/fuzz work=$dir/work/$target log=$dir/$target.log dict args=() status=0
    printf '  %-11s did not finish\n' "$target" >"$dir/$target.summary"
    rm -rf "$work/artifacts" "$work"/fuzz-*.log
    mkdir -p "$work/corpus" "$work/artifacts"
    # More than one process: each writes its own fuzz-<n>.log in the work
    # folder, and they share the corpus folder.
    [[ $SNS_FUZZ_JOBS -gt 1 ]] && args+=("-jobs=$SNS_FUZZ_JOBS" "-workers=$SNS_FUZZ_JOBS")
    dict=$(sed -n 's|^// Dictionary: ||p' "$src/${target}_fuzz.cpp") || true
    [[ -n $dict ]] && args+=("-dict=$src/$dict")
    # The library prints much; standard output is closed (-close_fd_mask=1).
    # The device roots live in memory when it can: init writes and syncs
    # every scheme file.
    (cd "$work" && TMPDIR=$fuzz_tmp \
        ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
        UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
        "$dir/tests/fuzz/${target}_fuzz" -max_total_time="$SNS_FUZZ_SECONDS" -timeout=30 -close_fd_mask=1 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" "${args[@]}" "$work/corpus" "$src/corpus/$target") \
        >"$log" 2>&1 || status=$?
    # The main log repeats each process's log when it ends; runs are counted
    # over the processes' own logs, and the coverage is of the one that saw
    # most.
    local logs=("$log") runs cov found
    [[ $SNS_FUZZ_JOBS -gt 1 ]] && logs=("$work"/fuzz-*.log)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "${logs[@]}" | awk '{ n += $1 } END { if (NR) print n }') || true
    cov=$(grep -hE '^#[0-9]+.*cov: ' "${logs[@]}" | sed -E 's/.*(cov: [0-9]+ ft: [0-9]+ corp: [^ ]+).*/\1/' |
        sort -t' ' -k2,2n -k4,4n | tail -n 1) || true
    found=$(find "$work/artifacts" -type f | head -n 1) || true
    if [[ $status -ne 0 || -n $found ]] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "$log" "${logs[@]}"; then
        printf '  %-11s FAILED (status %s) runs %s %s\n' "$target" "$status" "${runs:-?}" "${cov:-}" >"$dir/$target.summary"
        {
            echo "--- $target: ${logs[*]}"
            grep -h -E -A40 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:' "${logs[@]}" | head -n 60 ||
                tail -n 40 "${logs[@]}"
            if [[ -n $found ]]; then
                echo "input: $found (minimise: $dir/tests/fuzz/${target}_fuzz -minimize_crash=1 -runs=100000 $found;"
                echo "commit the result to tests/fuzz/regressions/$target/)"
            fi
        } >&2
        return 1
    fi
    printf '  %-11s runs %10s  %s\n' "$target" "$runs" "$cov" >"$dir/$target.summary"
}

lane_fuzz() {
    sns_section "Lane fuzz: libFuzzer targets, ${SNS_FUZZ_SECONDS} s each"
    local dir=$SNS_BUILD/fuzz targets=() file
    for file in "$SNS_ROOT"/tests/fuzz/*_fuzz.cpp; do
        [[ -e $file ]] && targets+=("$(basename "$file" _fuzz.cpp)")
    done
    [[ ${#targets[@]} -gt 0 ]] || sns_die "no fuzz targets (tests/fuzz/*_fuzz.cpp)"
    # Optimised, so that the bounded time covers many inputs. The tools are
    # configured for the targets of sensorctl's client and sensord's SOAP
    # layer; only the targets are built.
    configure_and_build fuzz "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSNS_SANITIZE=address,undefined -DSNS_BUILD_FUZZ=ON \
        -DSNS_BUILD_TESTS=OFF -DSNS_BUILD_TOOLS=ON -DSNS_REQUIRE_SENSORD=ON -- fuzz_targets
    fuzz_tmp=${TMPDIR:-/tmp}
    [[ -d /dev/shm && -w /dev/shm ]] && fuzz_tmp=/dev/shm
    local start target running=0 failed=0 at_once=$((SNS_JOBS / SNS_FUZZ_JOBS))
    [[ $at_once -ge 1 ]] || at_once=1
    start=$(sns_now)
    echo "targets: ${targets[*]} ($SNS_FUZZ_JOBS process(es) each, at most $at_once target(s) at a time;" \
        "logs: $dir/<target>.log)"
    for target in "${targets[@]}"; do
        if [[ $running -ge $at_once ]]; then
            wait -n || failed=1
            running=$((running - 1))
        fi
        fuzz_target "$dir" "$target" &
        running=$((running + 1))
    done
    while [[ $running -gt 0 ]]; do
        wait -n || failed=1
        running=$((running - 1))
    done
    record_time fuzz tests $(( $(sns_now) - start ))
    for target in "${targets[@]}"; do cat "$dir/$target.summary"; done
    [[ $failed -eq 0 ]] || sns_die "a fuzz target found a fault"
}

# board_boot NAME INITRD FLASH RUN [qemu memory]: one boot of the board that
# ends by itself (bounded: a board that hangs is killed); its serial console
# goes to DIR/NAME.log.
board_boot() {
    local name=$1 initrd=$2 flash=$3 run=$4 ram=${5:-64} limit=${6:-300}
    local log=$board_dir/$name.log status=0
    SNS_BOARD_RAM=$ram timeout -s KILL "$limit" "$SNS_ROOT/scripts/board/board.sh" boot "$board_dir" "$initrd" \
        "$flash" "$run" </dev/null >"$log" 2>&1 || status=$?
    if ! grep -q '^@@ end' "$log"; then
        tail -n 40 "$log" >&2
        echo "failed: the board's $name run did not end (status $status, full log: $log)" >&2
        return 1
    fi
}

# The suite's executables on the board: each one's gtest summary, counted
# here. Prints the counts; fails when a test failed or an executable did
# not finish.
board_suite_results() {
    local log=$1
    awk '
        { sub(/\r$/, "") }
        /^@@ test [^ ]+ start/ { name = $3 }
        /^\[       OK \]/ { ok++ }
        /^\[  FAILED  \] [^ ]+\.[^ ]+/ && !/listed below/ { failed++; lines = lines "  " name ": " $0 "\n" }
        /^\[  SKIPPED \] [^ ]+\.[^ ]+/ { skipped++ }
        /^@@ test [^ ]+ exit / { runs++; if ($5 != 0) { bad++; lines = lines "  " $3 " exited with " $5 "\n" } }
        END {
            printf "suite on the board: %d executables, %d tests passed, %d failed, %d skipped\n", runs, ok, failed, skipped
            printf "%s", lines
            exit (failed > 0 || bad > 0 || runs == 0) ? 1 : 0
        }' "$log"
}

lane_board() {
    sns_section "Lane board: an emulated ARM926 camera board, Linux and JFFS2 on NOR flash"
    board_dir=$SNS_BUILD/board
    local dir=$board_dir start boards
    [[ $clean -eq 1 ]] && rm -rf "$dir"
    mkdir -p "$dir"
    start=$(sns_now)
    echo "kernel: linux-source-6.1, versatile_defconfig less what the board lacks (scripts/board/kernel.config)"
    sns_logged "$dir/kernel.log" env SNS_JOBS="$SNS_JOBS" "$SNS_ROOT/scripts/board/board.sh" kernel "$dir"
    echo "kernel: $(stat -c %s "$dir/zImage") bytes, $(( $(sns_now) - start )) s"
    record_time board build $(( $(sns_now) - start ))
    "$SNS_ROOT/cmake/armel-sysroot.sh" "$dir/sysroot"
    local cross=(-DCMAKE_TOOLCHAIN_FILE="$SNS_ROOT/cmake/arm-linux-gnueabi.cmake" -DSNS_ARMEL_SYSROOT="$dir/sysroot"
        -DCMAKE_BUILD_TYPE="$SNS_ARMEL_BUILD_TYPE")
    local tests=() test
    while read -r test; do
        [[ -z $test || $test == \#* ]] || tests+=("$test")
    done <"$SNS_ROOT/scripts/board/suite.list"
    local keep=$clean
    clean=0
    configure_and_build board "$dir/armel" "${cross[@]}" -- sensordll sensorplatform iasim \
        sensorctl board_agent board_costs "${tests[@]}"
    # The control: the library writing its files in place.
    configure_and_build board "$dir/inplace" "${cross[@]}" -DSNS_BUILD_TESTS=OFF -DSNS_BUILD_TOOLS=OFF \
        -DSNS_REPLACE_IN_PLACE=ON -- sensordll
    clean=$keep
    start=$(sns_now)
    "$SNS_ROOT/scripts/board/board.sh" rootfs "$dir" "$dir/armel" "$dir/rootfs.cpio.gz"
    "$SNS_ROOT/scripts/board/board.sh" rootfs "$dir" "$dir/armel" "$dir/rootfs-inplace.cpio.gz" \
        "$dir/inplace/libsensordll.so"
    "$SNS_ROOT/scripts/board/board.sh" suitefs "$dir" "$dir/armel" "$dir/suite.cpio.gz"
    "$SNS_ROOT/scripts/board/board.sh" flash "$dir"
    record_time board build $(( $(sns_now) - start ))
    echo "initramfs: $(stat -c %s "$dir/rootfs.cpio.gz") bytes; flash: 64 MiB NOR, JFFS2 on hd1 (8 MiB) and config (4 MiB)"

    start=$(sns_now)
    local failed=0
    echo "demo: sensorctl demo on the board"
    cp "$dir/flash.img" "$dir/demo-flash.img"
    if board_boot demo "$dir/rootfs.cpio.gz" "$dir/demo-flash.img" demo && grep -q '^@@ demo exit 0' "$dir/demo.log"; then
        echo "demo: ok ($(grep -c . "$dir/demo.log") lines, $dir/demo.log)"
    else
        echo "failed: sensorctl demo on the board ($dir/demo.log)" >&2
        failed=1
    fi

    echo "costs: guest instructions (-icount shift=0), the least of three runs each"
    cp "$dir/flash.img" "$dir/costs-flash.img"
    if board_boot costs "$dir/rootfs.cpio.gz" "$dir/costs-flash.img" costs && grep -q '^@@ costs done' "$dir/costs.log"; then
        awk '/^@@ cost / { printf "  %-24s %12d instructions\n", $3, $4 }
             /^@@ calls / { printf "  %-24s %s\n", "  (" $3 ")", $4 " " $5 " " $6 " " $7 }
             /^@@ memory / { printf "  %-24s %12d KiB\n", $3, $4 }' "$dir/costs.log"
        # Each beside its floor; the README's table is made from these.
        echo "costs beside their floors (the README's table: $dir/costs.md):"
        if ! "$SNS_ROOT/scripts/board/costs.sh" report "$dir/costs.log" "$dir/costs.md" ||
            ! "$SNS_ROOT/scripts/board/costs.sh" check "$dir/costs.md" "$SNS_ROOT/README.md"; then
            echo "failed: the costs on the board against their floors or the README ($dir/costs.log)" >&2
            failed=1
        fi
    else
        echo "failed: the costs on the board ($dir/costs.log)" >&2
        failed=1
    fi

    echo "suite: $((${#tests[@]})) test executables on the board (files on its JFFS2)"
    cp "$dir/flash.img" "$dir/suite-flash.img"
    if ! board_boot suite "$dir/suite.cpio.gz" "$dir/suite-flash.img" suite 256 1200 ||
        ! board_suite_results "$dir/suite.log"; then
        echo "failed: the suite on the board ($dir/suite.log)" >&2
        failed=1
    fi

    # One board per job: each qemu runs on one core.
    boards=$SNS_JOBS
    [[ $boards -le 16 ]] || boards=16
    echo "power cuts: $SNS_BOARD_CUTS on $boards boards, then the control run"
    python3 "$SNS_ROOT/scripts/board/powercut.py" --dir "$dir" --initrd "$dir/rootfs.cpio.gz" --flash "$dir/flash.img" \
        --work "$dir/powercut" --cuts "$SNS_BOARD_CUTS" --boards "$boards" \
        --label "power cuts (the library as shipped)" || failed=1
    python3 "$SNS_ROOT/scripts/board/powercut.py" --dir "$dir" --initrd "$dir/rootfs-inplace.cpio.gz" \
        --flash "$dir/flash.img" --work "$dir/powercut-control" --cuts $(( (SNS_BOARD_CUTS + 2) / 3 )) \
        --boards "$boards" --control --label "control (the library's replacement disabled, files written in place)" ||
        failed=1
    record_time board tests $(( $(sns_now) - start ))
    [[ $failed -eq 0 ]] || sns_die "the board lane failed"
}

# Every lane runs even when an earlier one failed; the result counts all.
total_start=$(sns_now)
failed=()
for lane in native asan tsan armel fuzz board; do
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
for lane in native asan tsan armel fuzz board; do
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
