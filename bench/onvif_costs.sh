#!/usr/bin/env bash
# Instruction counts of sensord's ONVIF requests, on any machine: a
# changing SetImagingSettings against a GetImagingSettings, each counted
# inside the SOAP layer's handling of the request (the HTTP server's own
# work and the monitor's look after a change, alike for the JSON API, are
# not). Each kind runs twice under callgrind, with FEW and MANY requests;
# the cost of one is the difference over MANY - FEW, so that the first
# request's set-up is left out.
#
#   bench/onvif_costs.sh [SENSORD]    (default build/bench/tools/sensord/sensord)
#
# Exits non-zero when a Set costs more than 1.5 Gets.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
sensord=${1:-$root/build/bench/tools/sensord/sensord}
[[ -x $sensord ]] || { echo "onvif_costs.sh: no $sensord" >&2; exit 2; }
command -v valgrind >/dev/null || { echo "onvif_costs.sh: valgrind is missing" >&2; exit 2; }
few=10 many=60 ceiling=1.5

work=$(mktemp -d "${TMPDIR:-/tmp}/sns-onvif-costs-XXXXXX")
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
printf 'bench:bench-pw\n' >"$work/users"
chmod 600 "$work/users"

# instructions KIND COUNT: the instructions of COUNT requests of that kind.
instructions() {
    rm -rf "$work/root" "$work/cg.out"
    cp -r "$root/device" "$work/root"
    valgrind --tool=callgrind --toggle-collect='onvif::Services::handle(*' --callgrind-out-file="$work/cg.out" \
        "$sensord" -q --root "$work/root" --listen 127.0.0.1:0 --onvif-users "$work/users" 2>"$work/sensord.log" &
    pid=$!
    local port= i
    for ((i = 0; i < 600; ++i)); do
        port=$(grep -o 'serving http://127\.0\.0\.1:[0-9]*/' "$work/sensord.log" | grep -o '[0-9]*/$' | tr -d /) || true
        [[ -n $port ]] && break
        sleep 0.1
    done
    [[ -n $port ]] || { cat "$work/sensord.log" >&2; exit 1; }
    timeout 280 python3 "$root/bench/onvif_requests.py" "$port" bench bench-pw "$1" "$2"
    kill -TERM "$pid"
    wait "$pid" || true
    pid=
    awk '/^summary:/ { print $2 }' "$work/cg.out"
}

get_many=$(instructions get $many)
get_few=$(instructions get $few)
set_many=$(instructions set $many)
set_few=$(instructions set $few)
get=$(( (get_many - get_few) / (many - few) ))
set=$(( (set_many - set_few) / (many - few) ))
verdict=ok
awk -v s="$set" -v g="$get" -v c="$ceiling" 'BEGIN { exit !(s <= g * c) }' || verdict=MISSED
awk -v s="$set" -v g="$get" -v c="$ceiling" -v v="$verdict" 'BEGIN {
    printf "GetImagingSettings            %10d instructions\n", g
    printf "SetImagingSettings (changing) %10d instructions: %.2f Gets (ceiling %.2f) %s\n", s, s / g, c, v }'
[[ $verdict == ok ]]
