#!/usr/bin/env bash
# Instruction counts of the library's costs beside their floors, and the
# heap that init leaves, on any machine:
#
#   bench/costs.sh [BUILD_FOLDER]     (a build with -DSNS_BUILD_BENCH=ON,
#                                      default build/bench)
#
# Each probe of sensor_costs runs once under callgrind on a fresh copy of
# the sample device tree; only the probe's own call is counted. Prints each
# count, each ratio against its floor with its goal, and exits non-zero when
# a goal is missed.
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
        'BEGIN { printf "%-28s %12d instructions, floor %12d: %.2f (goal <= %.2f) %s\n", n, c, f, c / f, g, v }'
}

apply=$(instructions apply)
apply_floor=$(instructions apply-floor)
keys=$(grep -o '[0-9]* keys' "$work/apply.log" | cut -d' ' -f1)
ratio "apply a whole table ($keys keys)" "$apply" "$apply_floor" 1.10

style=$(instructions style)
style_floor=$(instructions style-floor)
ratio "getUIStyleFile" "$style" "$style_floor" 1.25

init=$(instructions init)
printf '%-28s %12d instructions\n' "init on an existing tree" "$init"

fresh_root
valgrind --tool=massif --massif-out-file="$work/massif.out" "$probe" init "$work/root" >/dev/null 2>&1
peak=$(awk -F= '/^mem_heap_B=/ { if ($2 > m) m = $2 } END { print m + 0 }' "$work/massif.out")
fresh_root
"$probe" init-heap "$work/root" | sed -n 's/^heap in use: /heap in use around init: /p'
verdict=ok
if ((peak > 150 * 1024)); then verdict=MISSED; failed=1; fi
printf '%-28s %12d bytes (goal <= %d) %s\n' "heap peak, init included" "$peak" $((150 * 1024)) "$verdict"
exit $failed
