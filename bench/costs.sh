#!/usr/bin/env bash
# Instruction counts of the library's costs beside their floors, and the
# heap that init leaves, on any machine:
#
#   bench/costs.sh [BUILD_FOLDER]     (a build with -DSNS_BUILD_BENCH=ON,
#                                      default build/bench)
#
# Each probe of sensor_costs runs once under callgrind on a fresh copy of
# the sample device tree; only the probe's own call is counted. Prints each
# count and each ratio against its floor with its ceiling, and exits
# non-zero when one is passed. The goals of the timings (sensor_bench: the
# whole table within 1.10 of its floor, getUIStyleFile within 1.25) include
# the system calls, which callgrind does not count: the ceilings here are in
# instructions, set just above what the library takes, so that a change
# that costs more shows on any machine.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
probe=$build/bench/sensor_costs
[[ -x $probe ]] || { echo "costs.sh: no $probe (configure with -DSNS_BUILD_BENCH=ON)" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "costs.sh: valgrind is missing" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/sns-costs-XXXXXX")
trap 'rm -rf "$work"' EXIT

fresh_root() {
    rm -rf "$work/root"
    mkdir -p "$work/root"
    cp -r "$root/device/." "$work/root"
}

# instructions PROBE: the probe's instruction count.
instructions() {
    fresh_root
    valgrind --tool=callgrind --toggle-collect=costProbe --callgrind-out-file="$work/cg.out" \
        "$probe" "$1" "$work/root" >"$work/$1.log" 2>&1 || { cat "$work/$1.log" >&2; exit 1; }
    awk '/^summary:/ { print $2 }' "$work/cg.out"
}

failed=0
# ratio NAME COUNT FLOOR GOAL
ratio() {
    local verdict=ok
    if ! awk -v c="$2" -v f="$3" -v g="$4" 'BEGIN { exit !(c <= f * g) }'; then verdict=MISSED; failed=1; fi
    awk -v n="$1" -v c="$2" -v f="$3" -v g="$4" -v v="$verdict" \
        'BEGIN { printf "%-28s %12d instructions, floor %12d: %.2f (ceiling %.2f) %s\n", n, c, f, c / f, g, v }'
}

apply_floor=$(instructions apply-floor)
# per_key COUNT CEILING: what each of the table's keys costs beyond its floor; the
# goal is 300 instructions, the ceiling just above what the library takes
# (the calls of its three report points, which make a report's arguments
# only where the level prints it, the look-ups of the key's map entry and
# row positions, with the cache the marks and the record).
per_key() {
    local n=$((($1 - apply_floor) / keys)) verdict=ok
    if ((n > $2)); then verdict=MISSED; failed=1; fi
    printf '%-28s %12d instructions per key beyond its floor (goal 300, ceiling %d) %s\n' "  per key" "$n" "$2" "$verdict"
}
apply=$(instructions apply)
keys=$(grep -o '[0-9]* keys' "$work/apply.log" | cut -d' ' -f1)
ratio "apply a whole table ($keys keys)" "$apply" "$apply_floor" 1.18
per_key "$apply" 195
# The same with the cache, every value changed: each key is also looked up
# in the cache row and recorded.
cached=$(instructions apply-cached)
ratio "  the same, cached" "$cached" "$apply_floor" 1.26
per_key "$cached" 280

style=$(instructions style)
style_floor=$(instructions style-floor)
# Goal 1.05; the ceiling sits just above what the library takes.
ratio "getUIStyleFile" "$style" "$style_floor" 1.045

init=$(instructions init)
verdict=ok
# The goal is 2,500,000, not reached: TinyXML's parse of the style and its
# diversity alone takes about 1,950,000, and the merged text's print 560,000.
if ((init > 3450000)); then verdict=MISSED; failed=1; fi
printf '%-28s %12d instructions (goal 2500000, ceiling 3450000) %s\n' "init on an existing tree" "$init" "$verdict"

# What init leaves on the heap (the program's own allocations before it
# are not the library's), and the peak of the whole run for reference.
fresh_root
read -r before after < <("$probe" init-heap "$work/root" | sed -n 's/^heap in use: \([0-9]*\) bytes before init, \([0-9]*\) after$/\1 \2/p')
left=$((after - before))
verdict=ok
if ((left > 150 * 1024)); then verdict=MISSED; failed=1; fi
printf '%-28s %12d bytes (goal <= %d) %s\n' "heap that init leaves" "$left" $((150 * 1024)) "$verdict"
fresh_root
valgrind --tool=massif --massif-out-file="$work/massif.out" "$probe" init "$work/root" >/dev/null 2>&1
peak=$(awk -F= '/^mem_heap_B=/ { if ($2 > m) m = $2 } END { print m + 0 }' "$work/massif.out")
printf '%-28s %12d bytes (the whole program, two inits)\n' "heap peak (massif)" "$peak"

# Whole runs of sensorctl, each on a fresh copy of the sample tree, beside
# ctl_floor: the same answer from a host that only starts the controller,
# reads or sets the keys and stops it. Every instruction of the process is
# counted (the loader's too), and its system calls where strace is
# installed.
ctl=$build/tools/sensorctl/sensorctl
floor=$build/bench/ctl_floor
[[ -x $ctl && -x $floor ]] || { echo "costs.sh: no $ctl or $floor" >&2; exit 2; }

# process_instructions COMMAND...: the whole process's instructions.
process_instructions() {
    fresh_root
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$@" >"$work/run.log" 2>&1 ||
        { cat "$work/run.log" >&2; exit 1; }
    awk '/^summary:/ { print $2 }' "$work/cg.out"
}

# system_calls COMMAND...: the process's system calls, threads included.
system_calls() {
    command -v strace >/dev/null || { echo "-"; return; }
    fresh_root
    strace -f -c -o "$work/strace.out" "$@" >/dev/null 2>&1 || { echo "-"; return; }
    awk '$NF == "total" { print $(NF - 2) }' "$work/strace.out"
}

# whole_run NAME CEILING GOAL "SENSORCTL ARGS" "FLOOR ARGS"; the goal is
# printed beside a ceiling above it.
whole_run() {
    local count floor_count calls floor_calls verdict=ok goal=""
    # shellcheck disable=SC2086
    count=$(process_instructions "$ctl" --root "$work/root" $4)
    # shellcheck disable=SC2086
    floor_count=$(process_instructions "$floor" "$work/root" $5)
    # shellcheck disable=SC2086
    calls=$(system_calls "$ctl" --root "$work/root" $4)
    # shellcheck disable=SC2086
    floor_calls=$(system_calls "$floor" "$work/root" $5)
    if ! awk -v c="$count" -v f="$floor_count" -v g="$2" 'BEGIN { exit !(c <= f * g) }'; then verdict=MISSED; failed=1; fi
    [[ $2 == "$3" ]] || goal=", goal $3"
    awk -v n="$1" -v c="$count" -v f="$floor_count" -v g="$2" -v goal="$goal" -v v="$verdict" -v s="$calls" \
        -v fs="$floor_calls" 'BEGIN { printf "%-28s %12d instructions, floor %12d: %.2f (ceiling %.2f%s) %s; system calls %s, floor %s\n", n, c, f, c / f, g, goal, v, s, fs }'
}

whole_run "sensorctl get" 1.20 1.20 "get brightness" "get 34"
whole_run "sensorctl -C (3 keys)" 1.20 1.20 "-C brightness,contrast,saturation" "get 34 2353 2337"
# A set checks each value against its control in the UI style: the
# controller's getUIStyleFile and the parse of its text, about 0.6 floors
# on their own, are what keep it above the goal.
whole_run "sensorctl set (3 keys)" 1.85 1.20 "set brightness=40 contrast=60 saturation=45" "set 34 40 2353 60 2337 45"
# status reads what the controller holds beside the one parameter of the
# floor; its ceiling keeps it where it is.
whole_run "sensorctl status" 1.40 1.40 "status" "get 34"
exit $failed
