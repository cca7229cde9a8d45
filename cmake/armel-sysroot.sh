#!/usr/bin/env bash
# Unpacks the armel packages that the cross build links against (TinyXML)
# and the header-only JSON library the tools use into a sysroot folder:
# cmake/armel-sysroot.sh DIR
#
# The armel runtime of these packages cannot be installed beside the native
# one through multiarch, so they are only downloaded and unpacked. That needs
# the armel architecture in dpkg's list; as root it is added when missing,
# otherwise the script says what to run.
set -euo pipefail

dir=${1:?usage: armel-sysroot.sh DIR}
packages=(libtinyxml-dev:armel libtinyxml2.6.2v5:armel nlohmann-json3-dev)
lib=usr/lib/arm-linux-gnueabi

if [[ -f $dir/$lib/libtinyxml.so.2.6.2 && -e $dir/$lib/libtinyxml.so && -f $dir/usr/include/tinyxml.h &&
      -f $dir/usr/include/nlohmann/json.hpp ]]; then
    exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx armel; then
    if [[ $(id -u) -ne 0 ]]; then
        echo "armel-sysroot: the armel architecture is not enabled; run as root:" >&2
        echo "  dpkg --add-architecture armel && apt-get update" >&2
        exit 1
    fi
    dpkg --add-architecture armel
    apt-get update -qq
fi

mkdir -p "$dir/debs"
download() {
    # apt runs its download as root here: the folder is ours, not _apt's.
    (cd "$dir/debs" && apt-get download -qq -o APT::Sandbox::User=root "${packages[@]}") >"$dir/debs/download.log" 2>&1
}
if ! download; then
    if [[ $(id -u) -eq 0 ]]; then
        apt-get update -qq
        download || { cat "$dir/debs/download.log" >&2; exit 1; }
    else
        cat "$dir/debs/download.log" >&2
        echo "armel-sysroot: download failed; the package lists may be stale (apt-get update as root)" >&2
        exit 1
    fi
fi

for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$dir"
done

if [[ ! -f $dir/$lib/libtinyxml.so.2.6.2 || ! -f $dir/usr/include/tinyxml.h || ! -f $dir/usr/include/nlohmann/json.hpp ]]; then
    echo "armel-sysroot: the packages did not hold $lib/libtinyxml.so.2.6.2, usr/include/tinyxml.h and usr/include/nlohmann/json.hpp" >&2
    exit 1
fi
