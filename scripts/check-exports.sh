#!/usr/bin/env bash
# Checks the dynamic symbols of libsensordll.so the way an integrator sees
# them (nm -DC), against the list scripts/sensordll-symbols.txt:
#   scripts/check-exports.sh LIB
#  - it has a GNU_RELRO segment; its SONAME is libsensordll.so, and it
#    depends at run time only on the libraries listed as "needed" (never
#    on our stand-ins libiasim.so and libsensorplatform.so: on the device
#    the vendor's libraries provide ia_ioctrl and the platform);
#  - it exports exactly the listed functions, by their demangled
#    signatures, and the listed globals;
#  - it imports nothing that the list does not allow: ia_ioctrl, the
#    platform's operations by signature, the C library, libstdc++ and
#    libgcc by symbol version, TinyXML by name, and an ARM object (the
#    camera's) no newer versions than the camera's runtime: glibc 2.4's
#    C library, GCC 5's libstdc++. Each stray symbol is named;
#  - every public member function of ISensorController (by name, from the
#    class's header) is exported or marked internal in the list, so that a
#    new public method cannot be left out of the library without a word.
# NM and READELF choose the tools (the cross lane passes its own);
# SNS_SYMBOLS another list, SNS_CLASS_HEADER another header.
set -euo pipefail

lib=${1:?usage: check-exports.sh LIB}
list=${SNS_SYMBOLS:-$(dirname "${BASH_SOURCE[0]}")/sensordll-symbols.txt}
header=${SNS_CLASS_HEADER:-$(dirname "${BASH_SOURCE[0]}")/../sensor/ISensorController.h}
nm=${NM:-nm}
readelf=${READELF:-readelf}
[[ -f $lib ]] || { echo "check-exports: no such file: $lib" >&2; exit 1; }
[[ -f $list ]] || { echo "check-exports: no such file: $list" >&2; exit 1; }

failures=0
fail() {
    echo "check-exports: $*" >&2
    failures=$((failures + 1))
}

# The list's entries of one kind, one per line.
entries() {
    sed -n -E "s/^$1 +(.*[^ ]) *\$/\\1/p" "$list"
}

# Symbol names of nm lines, std::string written short as in the list:
# everything after the address and the type.
names() {
    sed -E -e 's/^ *[0-9a-fA-F]* +[A-Za-z] +//' \
        -e 's/std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >/std::string/g'
}

dynamic=$("$readelf" -d "$lib")
soname=$(sed -n -E 's/.*\(SONAME\) +Library soname: \[(.*)\]/\1/p' <<<"$dynamic")
[[ $soname == libsensordll.so ]] || fail "SONAME is '${soname:-none}', not libsensordll.so"

mapfile -t needed_globs < <(entries needed)
while IFS= read -r needed; do
    [[ -n $needed ]] || continue
    ok=0
    for glob in "${needed_globs[@]}"; do
        # shellcheck disable=SC2053  # the list gives patterns
        [[ $needed == $glob ]] && { ok=1; break; }
    done
    [[ $ok -eq 1 ]] || fail "depends on $needed, which the list does not name"
done < <(sed -n -E 's/.*\(NEEDED\) +Shared library: \[(.*)\]/\1/p' <<<"$dynamic")

# The relocated pointers become read-only after loading (Debian's
# hardening): a library linked without the segment leaves its GOT writable.
"$readelf" -lW "$lib" | grep -q -E '^ *GNU_RELRO ' || fail "has no GNU_RELRO segment (linked with -z norelro)"

# Exports: exactly the listed ones. The constructor and the destructor
# appear twice (complete and base object); each name counts once.
exported=$("$nm" -D -C --defined-only "$lib" | names | sed -E 's/@@?[A-Za-z0-9_.]+$//' | sort -u)
expected=$( { entries export; entries global; } | sort -u)
while IFS= read -r sym; do
    [[ -n $sym ]] && fail "does not export $sym"
done < <(comm -13 <(printf '%s\n' "$exported") <(printf '%s\n' "$expected"))
while IFS= read -r sym; do
    [[ -n $sym ]] && fail "exports $sym, which the list does not name"
done < <(comm -23 <(printf '%s\n' "$exported") <(printf '%s\n' "$expected"))

# Imports: each allowed by its signature, its version or its name pattern.
allowed=$(entries import | sort -u)
mapfile -t versions < <(entries import-version)
mapfile -t patterns < <(entries import-match)
imported=$("$nm" -D -C --undefined-only "$lib" | names | sort -u)
# An ARM object is the camera's: its imports may be no newer than the
# camera's runtime (the newest version of each name, e.g. GLIBCXX_3.4.21).
ceilings=()
if "$readelf" -h "$lib" | grep -q -E '^ *Machine: +ARM$'; then
    mapfile -t ceilings < <(entries import-version-max-arm)
fi
too_new() {
    local version=$1 ceiling family=${1%_*} number=${1##*_}
    for ceiling in "${ceilings[@]}"; do
        [[ ${ceiling%_*} == "$family" ]] || continue
        [[ $number == "${ceiling##*_}" ]] && return 1
        [[ $(printf '%s\n%s\n' "$number" "${ceiling##*_}" | sort -V | tail -n 1) == "$number" ]] && return 0
    done
    return 1
}
import_allowed() {
    local name=$1 version=$2 tag glob
    if [[ -n $version ]]; then
        for tag in "${versions[@]}"; do [[ $version == "$tag"* ]] && return 0; done
        return 1
    fi
    grep -q -x -F -e "$name" <<<"$allowed" && return 0
    for glob in "${patterns[@]}"; do
        # shellcheck disable=SC2053  # the list gives patterns
        [[ $name == $glob ]] && return 0
    done
    return 1
}
while IFS= read -r sym; do
    [[ -n $sym ]] || continue
    name=$sym version=
    if [[ $sym =~ ^(.*)@@?([A-Za-z0-9_.]+)$ ]]; then
        name=${BASH_REMATCH[1]} version=${BASH_REMATCH[2]}
    fi
    import_allowed "$name" "$version" || fail "imports $sym, which the list does not allow"
    if [[ -n $version ]] && too_new "$version"; then
        fail "imports $sym, newer than the camera's runtime provides"
    fi
done <<<"$imported"

# Public members of the class: each exported or marked internal. The names
# come from the class's public section (comments left out); a name counts
# as exported when any exported symbol is a member of that name.
public=$(awk '/^class SNS_API ISensorController/ { inClass = 1 }
              inClass && /^public:/ { pub = 1; next }
              inClass && /^(private|protected):/ { pub = 0 }
              inClass && /^};/ { exit }
              pub { sub(/\/\/.*/, ""); print }' "$header" |
    grep -oE '~?[A-Za-z_][A-Za-z0-9_]*\(' | sed 's/($//' | sort -u)
[[ -n $public ]] || fail "no public member of ISensorController found in $header"
members=$(grep -oE 'ISensorController::~?[A-Za-z_][A-Za-z0-9_]*' <<<"$exported" | sed 's/^ISensorController:://' | sort -u)
internal=$(entries internal | sort -u)
while IFS= read -r name; do
    [[ -n $name ]] || continue
    grep -q -x -F -e "$name" <<<"$members" && continue
    grep -q -x -F -e "$name" <<<"$internal" && continue
    fail "ISensorController::$name is public but neither exported nor marked internal in the list"
done <<<"$public"

# The library reaches the image-algorithm library and the platform instead
# of carrying them.
for sym in 'ia_ioctrl' 'GThread::GThread(std::function<int ()>, char const*, std::function<void ()>, std::function<void ()>)'; do
    grep -q -x -F -e "$sym" <<<"$imported" || fail "does not import $sym"
done

if [[ $failures -gt 0 ]]; then
    echo "check-exports: $failures problem(s) in $lib (list: $list)" >&2
    exit 1
fi
echo "  $lib: SONAME libsensordll.so; exports $(wc -l <<<"$expected") listed symbols exactly;" \
    "$(wc -l <<<"$imported") imports, all allowed"
