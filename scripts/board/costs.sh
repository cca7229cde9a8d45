#!/usr/bin/env bash
# The board's costs (the "@@ cost" lines of tests/board/board_costs.cpp)
# beside their floors, and the README's table of them:
#
#   scripts/board/costs.sh report LOG TABLE   prints each cost beside its
#       floor with its ratio and ceiling, writes the README's table to
#       TABLE; fails when a ratio passes its ceiling or a figure is missing
#   scripts/board/costs.sh check TABLE README  fails when the README's
#       table (between its "board-costs" markers) is not TABLE, a figure
#       apart by more than the board's jitter
#   scripts/board/costs.sh update TABLE README puts TABLE into the README
set -euo pipefail

usage() {
    sed -n '2,11p' "$0" >&2
    exit 2
}

# Cost against floor: the goal, and the ceiling past which the lane fails.
# Where the library does not reach its goal yet, the ceiling sits just
# above what it takes, so that any change that costs more fails.
readonly -a kRatios=(
    "apply_whole_table apply_whole_table_floor 1.08 1.06"
    "flush flush_floor 1.05 1.10"
    "setParameter setParameter_floor 2.50 1.10"
    "getUIStyleFile getUIStyleFile_floor 1.05 1.09"
    "getUIStyleFile_no_console getUIStyleFile_floor 1.05 1.07"
)

# The README's rows: "NAME|text", a text with {calls NAME} taken from the
# "@@ calls" line of that name.
readonly -a kRows=(
    "init_existing|\`init\` on an existing tree"
    "init_first_start|\`init\` on a first start (every file created)"
    "init_existing_no_console|\`init\` on an existing tree, the console out of the way"
    "init_existing_floor|floor of \`init\` on an existing tree: its {calls init_existing} alone"
    "init_first_start_floor|floor of \`init\` on a first start: {calls init_first_start}"
    "apply_whole_table|a whole cached table applied with every value changed ({keys apply_whole_table})"
    "apply_whole_table_floor|floor of the whole table: its {calls apply_whole_table_floor} alone"
    "switch_refresh|one switch-file refresh of the library (the file absent)"
    "switch_access|its \`access\` of the switch file alone, the path's text on a word boundary"
    "switch_access_unaligned|the same, the path's text one byte off a word boundary"
    "setParameter|one public \`setParameter\` of a changed value"
    "setParameter_ioctrl|its \`ia_ioctrl\` call alone"
    "setParameter_floor|floor of \`setParameter\`: its {calls setParameter_floor}"
    "getUIStyleFile|\`getUIStyleFile\`"
    "getUIStyleFile_no_console|\`getUIStyleFile\`, the console out of the way"
    "getUIStyleFile_floor|floor of \`getUIStyleFile\`: one parse and print of the stored style"
    "flush|\`flush\` (one scheme file replaced on JFFS2)"
    "flush_floor|floor of \`flush\`: a bare power-safe replacement of the same bytes"
)

# The board's console ends its lines with a carriage return.
fields() { tr -d '\r' <"$1"; }

# cost LOG NAME: the figure of "@@ cost NAME", empty when missing.
cost() { fields "$1" | awk -v n="$2" '$1 == "@@" && $2 == "cost" && $3 == n { print $4 }'; }

# calls LOG NAME: "N \`ia_ioctrl\` calls and M switch-file refreshes".
calls() {
    fields "$1" | awk -v n="$2" '$1 == "@@" && $2 == "calls" && $3 == n {
        printf "%d `ia_ioctrl` call%s and %d switch-file refresh%s", $4, $4 == 1 ? "" : "s", $6, $6 == 1 ? "" : "es" }'
}

keys() { fields "$1" | awk -v n="$2" '$1 == "@@" && $2 == "calls" && $3 == n { printf "%d keys", $4 }'; }

# grouped N: N with a comma between each three digits.
grouped() { sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta' <<<"$1"; }

report() {
    local log=$1 table=$2 failed=0 entry name floor goal ceiling n f verdict row text
    [[ -f $log ]] || { echo "costs: no $log" >&2; return 1; }
    for entry in "${kRatios[@]}"; do
        read -r name floor goal ceiling <<<"$entry"
        n=$(cost "$log" "$name")
        f=$(cost "$log" "$floor")
        if [[ -z $n || -z $f || $f -le 0 ]]; then
            echo "  $name: no figure or floor in $log" >&2
            failed=1
            continue
        fi
        verdict=ok
        if ! awk -v c="$n" -v f="$f" -v g="$goal" 'BEGIN { exit !(c <= f * g) }'; then verdict="goal missed"; fi
        if ! awk -v c="$n" -v f="$f" -v g="$ceiling" 'BEGIN { exit !(c <= f * g) }'; then
            verdict="PAST THE CEILING"
            failed=1
        fi
        awk -v n="$name" -v c="$n" -v f="$f" -v g="$goal" -v l="$ceiling" -v v="$verdict" \
            'BEGIN { printf "  %-18s %9d, floor %9d: %.2f (goal %.2f, ceiling %.2f) %s\n", n, c, f, c / f, g, l, v }'
    done
    {
        echo "| cost | guest instructions |"
        echo "|---|---|"
        for row in "${kRows[@]}"; do
            name=${row%%|*}
            text=${row#*|}
            n=$(cost "$log" "$name")
            if [[ -z $n ]]; then
                echo "  $name: no figure in $log" >&2
                failed=1
                continue
            fi
            while [[ $text =~ \{(calls|keys)\ ([A-Za-z_]+)\} ]]; do
                text=${text/"${BASH_REMATCH[0]}"/$("${BASH_REMATCH[1]}" "$log" "${BASH_REMATCH[2]}")}
            done
            echo "| $text | $(grouped "$n") |"
        done
    } >"$table"
    return $failed
}

# The README's lines between the markers.
readme_table() {
    awk '/^<!-- board-costs: begin/ { inside = 1; next } /^<!-- board-costs: end/ { inside = 0 } inside' "$1"
}

# The README's table against the board's: the same rows, each figure
# within the board's jitter: half a percent, and at least two ticks of its
# clock (whole microseconds) for a figure of one run (a flush lands on
# another place of the flash log each time).
check() {
    local table=$1 readme=$2
    if ! grep -q '^<!-- board-costs: begin' "$readme"; then
        echo "costs: $readme has no board-costs markers" >&2
        return 1
    fi
    if ! awk -F' [|] ' '
            function figure(s) { gsub(/[ |,]/, "", s); return s + 0 }
            NR == FNR { given[FNR] = $0; n = FNR; next }
            {
                m = FNR
                if (FNR > n) { bad = 1; next }
                if (NF < 2) { if (given[FNR] != $0) bad = 1; next }
                split(given[FNR], a, / [|] /)
                if (a[1] != $1) { bad = 1; next }
                x = figure(a[2]); y = figure($2); d = x > y ? x - y : y - x
                tol = y / 200
                if (y % 1000 == 0 && tol < 2000) tol = 2000
                if (d > tol) bad = 1
            }
            END { exit bad || m != n }' <(readme_table "$readme") "$table"; then
        diff -u <(readme_table "$readme") "$table" >&2 || true
        echo "costs: the README's board table is not what the board gave; run: scripts/board/costs.sh update $table $readme" >&2
        return 1
    fi
}

update() {
    local table=$1 readme=$2 out
    out=$(mktemp)
    awk -v t="$table" '/^<!-- board-costs: begin/ { print; while ((getline l < t) > 0) print l; skip = 1; next }
                       /^<!-- board-costs: end/ { skip = 0 } !skip' "$readme" >"$out"
    cat "$out" >"$readme"
    rm -f "$out"
}

[[ $# -eq 3 ]] || usage
case $1 in
    report) report "$2" "$3" ;;
    check) check "$2" "$3" ;;
    update) update "$2" "$3" ;;
    *) usage ;;
esac
