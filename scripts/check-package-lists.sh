#!/usr/bin/env bash
# Every library header that a program's sources include comes from a
# package of the list that the script building it installs on a fresh
# machine: scripts/demo.sh builds sensorctl, scripts/serve.sh sensord, the
# test lanes everything. Headers of packages not installed here are not
# seen: run it where the native lane's packages are.
#   scripts/check-package-lists.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$SNS_ROOT"

failed=0
# check LIST FOLDER...: the headers under /usr/include that the sources of
# the folders include, each by the package that holds it.
check() {
    local name=$1
    shift
    local -n list=$name
    local header pkg
    while read -r header; do
        [[ -e /usr/include/$header ]] || continue
        pkg=$(dpkg-query -S "/usr/include/$header" 2>/dev/null | head -n 1 | cut -d: -f1) || true
        # The C and C++ libraries come with g++.
        case $pkg in "" | libc6-dev | linux-libc-dev | libstdc++* | libgcc*) continue ;; esac
        if ! printf '%s\n' "${list[@]}" | grep -qx -- "$pkg"; then
            echo "$name lacks $pkg (<$header> in $*)" >&2
            failed=1
        fi
    done < <(grep -rhoE --include='*.cpp' --include='*.h' '^#include <[^>]+>' "$@" | sed -E 's/^#include <(.*)>$/\1/' | sort -u)
}

check SNS_PKGS_DEMO tools/common tools/sensorctl
check SNS_PKGS_SERVE tools/common tools/sensord
check SNS_PKGS_NATIVE sensor platform tools tests bench examples
[[ $failed -eq 0 ]] || exit 1
echo "ok: the package lists hold every header's package"
