# Shared by the scripts of this folder (sourced, not run).

SNS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SNS_BUILD=${SNS_BUILD:-$SNS_ROOT/build}
SNS_JOBS=${SNS_JOBS:-$(nproc 2>/dev/null || echo 2)}
SNS_BUILD_TYPE=${SNS_BUILD_TYPE:-Debug}
# The build type the camera ships (README, "On the camera").
SNS_ARMEL_BUILD_TYPE=${SNS_ARMEL_BUILD_TYPE:-MinSizeRel}
# The most the stripped armel libsensordll.so of that build may take.
SNS_ARMEL_SIZE_GOAL=${SNS_ARMEL_SIZE_GOAL:-73728}

# Packages of each use.
SNS_PKGS_DEMO=(cmake make g++ pkg-config libtinyxml-dev nlohmann-json3-dev libedit-dev)
SNS_PKGS_NATIVE=(cmake make g++ binutils pkg-config libtinyxml-dev googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format nlohmann-json3-dev libedit-dev)
SNS_PKGS_CROSS=(g++-arm-linux-gnueabi binutils-arm-linux-gnueabi qemu-user)
SNS_PKGS_FORMAT=(clang-format)
# sensord: HTTP, JSON, PNG and gzip to build it, a headless browser to test its page.
SNS_PKGS_NATIVE+=(libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev libpng-dev zlib1g-dev chromium chromium-driver python3-selenium)
# sensord's ONVIF services (SOAP through libxml2, digests through nettle)
# and the clients that test them: zeep on the official schemas, libonvif
# from a small C program, npm's onvif package (tests/sensord/onvif); for
# WS-Discovery, libonvif's onvif-util (onvif-tools) and iproute2 for the
# test's own network namespace.
SNS_PKGS_ONVIF=(libxml2-dev nettle-dev)
SNS_PKGS_NATIVE+=("${SNS_PKGS_ONVIF[@]}" python3-zeep python3-lxml python3-xmlschema libonvif-dev onvif-tools iproute2)
SNS_PKGS_SERVE=("${SNS_PKGS_DEMO[@]}" libcpp-httplib-dev libmicrohttpd-dev nlohmann-json3-dev libpng-dev zlib1g-dev "${SNS_PKGS_ONVIF[@]}")
# sensord's pictures: JPEG snapshots and the MJPEG live view through
# libjpeg-turbo (the snapshot tests decode them with it too), the RTSP
# stream through GStreamer's RTSP server (appsrc and videoconvert from
# plugins-base, x264enc from plugins-ugly, rtph264pay from plugins-good);
# Debian's ffmpeg (ffprobe, ffmpeg) and GStreamer's rtspsrc (gst-launch-1.0
# of gstreamer1.0-tools; h264parse and openh264dec of plugins-bad) are the
# stream's test clients.
SNS_PKGS_VIDEO=(libjpeg62-turbo-dev libgstrtspserver-1.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly)
SNS_PKGS_NATIVE+=("${SNS_PKGS_VIDEO[@]}" ffmpeg gstreamer1.0-tools gstreamer1.0-plugins-bad)
SNS_PKGS_SERVE+=("${SNS_PKGS_VIDEO[@]}")
# clang with libFuzzer and the sanitizer runtimes (the fuzz lane).
SNS_PKGS_FUZZ=(clang libclang-rt-14-dev)
# sensorctl's client and sensord's SOAP layer are fuzzed too: the tools'
# packages.
SNS_PKGS_FUZZ+=("${SNS_PKGS_SERVE[@]}")
# The emulated camera board (the board lane): qemu's ARM system emulator,
# Debian's kernel source and what building it takes, the armel toolchain,
# the JFFS2 image maker (mtd-utils), the device tree compiler, cpio for the
# initramfs and python3 for the power-cut driver. The board's armel busybox
# (its init and shell) is only downloaded and unpacked into the board's
# folder: installed, it would replace the host's own busybox.
SNS_PKGS_BOARD=(qemu-system-arm linux-source-6.1 gcc-arm-linux-gnueabi g++-arm-linux-gnueabi
    binutils-arm-linux-gnueabi mtd-utils device-tree-compiler bc bison flex libssl-dev
    cpio xz-utils make cpp python3)

# npm's onvif client for the ONVIF tests, from the lock file of
# tests/sensord/onvif/npm, into SNS_ONVIF_NPM (default build/onvif-npm),
# where the tests look for it. Needs node and npm: Debian's nodejs and npm
# where no npm is on the path.
SNS_ONVIF_NPM=${SNS_ONVIF_NPM:-$SNS_BUILD/onvif-npm}
export SNS_ONVIF_NPM
sns_install_onvif_npm() {
    local src=$SNS_ROOT/tests/sensord/onvif/npm dir=$SNS_ONVIF_NPM
    command -v npm >/dev/null || sns_require_packages nodejs npm
    if [[ -d $dir/node_modules/onvif ]] && cmp -s "$src/package-lock.json" "$dir/package-lock.json"; then
        return 0
    fi
    mkdir -p "$dir"
    cp "$src/package.json" "$src/package-lock.json" "$dir/"
    sns_logged "$dir/npm.log" npm ci --prefix "$dir" --ignore-scripts --no-audit --no-fund
}

# The photograph sensord shows as its scene: the coffee cup of Debian's
# python3-skimage data (CC0), unpacked from the downloaded package into
# SNS_SCENE_DIR (default build/scene) with the package's copyright file and
# the image's licence note beside it; the package is not installed.
SNS_SCENE_DIR=${SNS_SCENE_DIR:-$SNS_BUILD/scene}
SNS_SCENE_PHOTO=${SNS_SCENE_PHOTO:-$SNS_SCENE_DIR/coffee.png}
export SNS_SCENE_PHOTO
sns_scene_photo() {
    local dir=$SNS_SCENE_DIR data=usr/lib/python3/dist-packages/skimage/data
    [[ -f $SNS_SCENE_PHOTO && -f $dir/coffee.LICENSE ]] && return 0
    mkdir -p "$dir/debs"
    rm -f "$dir"/debs/python3-skimage_*.deb
    (cd "$dir/debs" && apt-get download -qq -o APT::Sandbox::User=root python3-skimage) >"$dir/debs/download.log" 2>&1 ||
        { cat "$dir/debs/download.log" >&2; sns_die "python3-skimage could not be downloaded (the scene's photograph)"; }
    rm -rf "$dir/unpacked"
    dpkg-deb -x "$dir"/debs/python3-skimage_*.deb "$dir/unpacked"
    [[ -f $dir/unpacked/$data/coffee.png ]] || sns_die "python3-skimage held no $data/coffee.png"
    cp "$dir/unpacked/usr/share/doc/python3-skimage/copyright" "$dir/coffee.copyright"
    cat >"$dir/coffee.LICENSE" <<'LICENCE'
coffee.png, from the data of Debian's python3-skimage package
(skimage/data/coffee.png; the package's copyright file is coffee.copyright).

Coffee cup. This photograph is courtesy of Pikolo Espresso Bar.
No copyright restrictions. CC0 by the photographer (Rachel Michetti).
LICENCE
    cp "$dir/unpacked/$data/coffee.png" "$SNS_SCENE_PHOTO"
    rm -rf "$dir/unpacked" "$dir/debs"
}

sns_section() {
    printf '\n==> %s\n' "$*"
}

sns_die() {
    echo "error: $*" >&2
    exit 1
}

sns_is_root() {
    [[ $(id -u) -eq 0 ]]
}

sns_missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done
}

# apt-get that waits while another package manager holds its lock (as on a
# freshly booted machine whose daily update runs) instead of failing at once.
# The dpkg lock has apt's own timeout; the package lists' lock has none, so
# a refusal that names a lock is retried. SNS_APT_LOCK_WAIT bounds the wait.
SNS_APT_LOCK_WAIT=${SNS_APT_LOCK_WAIT:-900}
sns_apt_get() {
    local log rc waited=0
    log=$(mktemp)
    while :; do
        rc=0
        DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$SNS_APT_LOCK_WAIT" "$@" >"$log" 2>&1 || rc=$?
        if [[ $rc -ne 0 && $waited -lt $SNS_APT_LOCK_WAIT ]] && grep -q 'Could not get lock' "$log"; then
            [[ $waited -eq 0 ]] && echo "waiting for the package manager's lock (another apt or dpkg runs)" >&2
            sleep 5
            waited=$((waited + 5))
            continue
        fi
        break
    done
    [[ $rc -ne 0 ]] && cat "$log" >&2
    rm -f "$log"
    return "$rc"
}

SNS_APT_UPDATED=0
# Adds the armel architecture to dpkg's list when it is missing (as root;
# otherwise says what to run); the board's armel packages need it.
sns_enable_armel() {
    dpkg --print-foreign-architectures | grep -qx armel && return 0
    if ! sns_is_root; then
        echo "the armel architecture is not enabled; run as root:" >&2
        echo "  dpkg --add-architecture armel && apt-get update" >&2
        exit 1
    fi
    dpkg --add-architecture armel
    # The lists read before the architecture came hold no armel package.
    SNS_APT_UPDATED=0
    sns_apt_update
}

sns_apt_update() {
    if [[ $SNS_APT_UPDATED -eq 0 ]]; then
        sns_apt_get update -qq || sns_die "apt-get update failed"
        SNS_APT_UPDATED=1
    fi
}

# Installs what is missing when run as root; otherwise names it and fails.
sns_require_packages() {
    local missing
    mapfile -t missing < <(sns_missing_packages "$@")
    [[ ${#missing[@]} -eq 0 ]] && return 0
    if ! sns_is_root; then
        echo "missing packages: ${missing[*]}" >&2
        echo "install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
    echo "installing: ${missing[*]}"
    sns_apt_update
    sns_apt_get install -y -qq --no-install-recommends "${missing[@]}" || sns_die "apt-get install failed"
}

# Runs a command with its output in a log file; shows the log if it fails.
sns_logged() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 150 "$log" >&2
        echo "failed: $* (full log: $log)" >&2
        return 1
    fi
}

# Prints the compiler warnings of a build log, if any.
sns_show_warnings() {
    local log=$1
    if grep -q 'warning:' "$log"; then
        echo "compiler warnings:"
        grep -A3 'warning:' "$log"
    fi
}

sns_now() {
    date +%s
}
