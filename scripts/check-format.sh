#!/usr/bin/env bash
# Checks the layout of the lines changed since the format base: every C++
# line added or changed since the commit named in .clang-format-base must be
# as clang-format (.clang-format) lays it out. Older lines are left alone.
#
# usage: scripts/check-format.sh [--fix] [BASE]
#   no option   show the difference and fail if a changed line differs
#   --fix       format the changed lines in the working tree instead
#   BASE        compare with this commit instead of the format base
# The working tree counts, committed or not; a new file counts once it is
# known to git (git add, or git add -N).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

fix=0
base=
for arg in "$@"; do
    case $arg in
        --fix) fix=1 ;;
        -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "unknown argument: $arg (see --help)" >&2; exit 2 ;;
        *) base=$arg ;;
    esac
done

sns_require_packages "${SNS_PKGS_FORMAT[@]}"
cd "$SNS_ROOT"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "not a git checkout: no changed lines to check"
    exit 0
fi
if [[ -z $base ]]; then
    base=$(grep -v '^#' .clang-format-base | grep -m1 -o '[0-9a-f]\{7,\}') ||
        sns_die "no commit named in .clang-format-base"
fi
git cat-file -e "$base^{commit}" 2>/dev/null ||
    sns_die "format base $base is not in this clone (a shallow clone? git fetch --unshallow)"

folders=()
for folder in sensor platform tools tests bench examples; do
    [[ -d $folder ]] && folders+=("$folder")
done

if [[ $fix -eq 1 ]]; then
    git clang-format --style file --extensions c,cc,cpp,h,hpp --force "$base" -- "${folders[@]}"
    exit 0
fi

out=$(git clang-format --style file --extensions c,cc,cpp,h,hpp --diff "$base" -- "${folders[@]}")
if grep -q '^diff --git' <<<"$out"; then
    printf '%s\n' "$out"
    echo "changed lines are not formatted (base ${base:0:12}); fix them with: scripts/check-format.sh --fix" >&2
    exit 1
fi
echo "ok: lines changed since ${base:0:12} are formatted"
