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
# (its three report points and their calls, the look-ups of the key's map
# entry and row positions, with the cache the marks and the record).
per_key() {
    local n=$((($1 - apply_floor) / keys)) verdict=ok
    if ((n > $2)); then verdict=MISSED; failed=1; fi
    printf '%-28s %12d instructions per key beyond its floor (goal 300, ceiling %d) %s\n' "  per key" "$n" "$2" "$verdict"
}
apply=$(instructions apply)
keys=$(grep -o '[0-9]* keys' "$work/apply.log" | cut -d' ' -f1)
ratio "apply a whole table ($keys keys)" "$apply" "$apply_floor" 1.26
per_key "$apply" 280
# The same with the cache, every value changed: each key is also looked up
# in the cache row and recorded.
cached=$(instructions apply-cached)
ratio "  the same, cached" "$cached" "$apply_floor" 1.33
per_key "$cached" 360

style=$(instructions style)
style_floor=$(instructions style-floor)
ratio "getUIStyleFile" "$style" "$style_floor" 1.05

init=$(instructions init)
verdict=ok
if ((init > 3500000)); then verdict=MISSED; failed=1; fi
printf '%-28s %12d instructions (ceiling 3500000) %s\n' "init on an existing tree" "$init" "$verdict"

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
exit $failed
