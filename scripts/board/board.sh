#!/usr/bin/env bash
# The emulated camera board: an ARM926 (qemu's versatilepb) with 64 MiB of
# RAM, a Linux kernel from Debian's linux-source-6.1, a busybox initramfs
# with the armel runtime, the library and its programs, and the 64 MiB NOR
# flash with the camera's partitions (JFFS2 on "hd1" at /hd1 and on
# "config" at /mnt/mtd).
#
# usage: scripts/board/board.sh COMMAND DIR [ARGS]
#   kernel DIR                  builds (or reuses) DIR/zImage and DIR/board.dtb
#   rootfs DIR ARMEL OUT [LIB]  the initramfs OUT from the armel build folder
#                               ARMEL; LIB replaces its libsensordll.so
#   suitefs DIR ARMEL OUT       the same with the test executables
#   flash DIR                   the flash image of a fresh camera, DIR/flash.img
#   boot DIR INITRD FLASH [RUN] boots; RUN is what the board's init runs
#                               (agent:OP, probe:G, costs, demo, suite; none:
#                               a shell)
#   shell [DIR]                 a shell on a copy of the board's flash
#                               (DIR default build/board, as the lane left it)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

kernel_source=/usr/src/linux-source-6.1.tar.xz
cross=arm-linux-gnueabi-
toolchain_lib=/usr/arm-linux-gnueabi/lib
flash_bytes=$((64 * 1024 * 1024))
erase_block=0x40000
# Partitions of camera-board.dts: offset and size of hd1 and config.
hd1_offset=$((0x1000000))
hd1_size=$((0x800000))
config_offset=$((0x1800000))
config_size=$((0x400000))
# The guest's clock counts instructions (one nanosecond each) and skips
# idle time: figures and runs do not depend on the host's speed.
qemu_machine=(-M versatilepb -cpu arm926 -m "${SNS_BOARD_RAM:-64}" -icount shift=0,sleep=off
    # The board's sound chip plays nowhere.
    -audiodev none,id=snd0 -global pl041.audiodev=snd0)

die() {
    echo "board: $*" >&2
    exit 1
}

cmd_kernel() {
    local dir=$1
    mkdir -p "$dir"
    local src=$dir/linux-source-6.1 obj=$dir/kobj
    if [[ ! -f $src/Makefile ]]; then
        [[ -f $kernel_source ]] || die "$kernel_source missing (package linux-source-6.1)"
        tar -xf "$kernel_source" -C "$dir"
    fi
    # The configuration is remade when the fragment changed; make rebuilds
    # only what that touches.
    local stamp
    stamp=$( (cat "$here/kernel.config"; dpkg-query -W -f='${Version}' linux-source-6.1 2>/dev/null) | md5sum | cut -d' ' -f1)
    if [[ ! -f $obj/.config || $(cat "$obj/config.stamp" 2>/dev/null) != "$stamp" ]]; then
        mkdir -p "$obj"
        [[ -f $obj/.config ]] && cp -p "$obj/.config" "$obj/config.before"
        make -s -C "$src" O="$obj" ARCH=arm CROSS_COMPILE=$cross versatile_defconfig
        "$src/scripts/kconfig/merge_config.sh" -m -O "$obj" "$obj/.config" "$here/kernel.config" >"$obj/merge.log"
        make -s -C "$src" O="$obj" ARCH=arm CROSS_COMPILE=$cross olddefconfig
        # Every line of the fragment must have held.
        local line opt
        while IFS= read -r line; do
            case $line in
                CONFIG_*=*) grep -qx "$line" "$obj/.config" || die "kernel configuration lost: $line" ;;
                "# CONFIG_"*" is not set")
                    opt=${line#\# }
                    opt=${opt% is not set}
                    if grep -q "^$opt=" "$obj/.config"; then die "kernel configuration lost: $line"; fi ;;
            esac
        done <"$here/kernel.config"
        # The same configuration as before keeps its time, so that make
        # does not rebuild everything.
        if [[ -f $obj/config.before ]] && cmp -s "$obj/.config" "$obj/config.before"; then
            touch -r "$obj/config.before" "$obj/.config"
        fi
        rm -f "$obj/config.before"
        echo "$stamp" >"$obj/config.stamp"
    fi
    make -s -C "$src" O="$obj" ARCH=arm CROSS_COMPILE=$cross -j"${SNS_JOBS:-$(nproc)}" zImage
    cp "$obj/arch/arm/boot/zImage" "$dir/zImage"
    # The board's device tree, on top of the kernel's own for versatilepb.
    cpp -nostdinc -I "$src/include" -I "$src/arch/arm/boot/dts" -I "$src/scripts/dtc/include-prefixes" \
        -undef -D__DTS__ -x assembler-with-cpp "$here/camera-board.dts" -o "$dir/board.dts"
    dtc -q -I dts -O dtb -o "$dir/board.dtb" "$dir/board.dts"
}

# copy_stripped SRC DEST: an armel object without what the board does not run.
copy_stripped() {
    ${cross}strip --strip-unneeded -o "$2" "$1"
}

# armel_busybox DIR: the static armel busybox, downloaded once into DIR and
# unpacked there (not installed: it would take the host's busybox's place).
armel_busybox() {
    local dir=$1/busybox
    local bin=$dir/bin/busybox
    if [[ ! -f $bin ]]; then
        rm -rf "$dir"
        mkdir -p "$dir/debs"
        # apt runs its download as root here: the folder is ours, not _apt's.
        (cd "$dir/debs" && apt-get download -qq -o APT::Sandbox::User=root busybox-static:armel) \
            >"$dir/debs/download.log" 2>&1 || { cat "$dir/debs/download.log" >&2; die "no armel busybox (busybox-static:armel could not be downloaded)"; }
        dpkg-deb -x "$dir"/debs/busybox-static_*_armel.deb "$dir"
    fi
    [[ -f $bin ]] || die "the busybox-static:armel package held no bin/busybox"
    echo "$bin"
}

# fill_rootfs DIR ARMEL STAGE [LIB]
fill_rootfs() {
    local dir=$1 armel=$2 stage=$3 lib=${4:-}
    local sysroot=$armel/../sysroot
    [[ -d $armel/tests/board ]] || die "$armel: no armel build with the board's programs"
    rm -rf "$stage"
    mkdir -p "$stage"/{bin,sbin,lib,usr/bin,usr/sbin,usr/lib,usr/share/board,proc,sys,dev,tmp,hd1,mnt/mtd,root}
    cp "$(armel_busybox "$dir")" "$stage/bin/busybox"
    ln -s busybox "$stage/bin/sh"
    # The armel runtime the library needs: C library, libstdc++, libgcc,
    # TinyXML (the cross toolchain's and the armel sysroot's).
    local f
    for f in ld-linux.so.3 libc.so.6 libm.so.6 libstdc++.so.6 libgcc_s.so.1 libatomic.so.1; do
        cp -L "$toolchain_lib/$f" "$stage/lib/$f"
    done
    cp -L "$sysroot/usr/lib/arm-linux-gnueabi/libtinyxml.so.2.6.2" "$stage/lib/"
    for f in libsensordll.so libsensorplatform.so libiasim.so; do
        copy_stripped "$armel/$f" "$stage/lib/$f"
    done
    [[ -z $lib ]] || copy_stripped "$lib" "$stage/lib/libsensordll.so"
    copy_stripped "$armel/tools/sensorctl/sensorctl" "$stage/usr/bin/sensorctl"
    copy_stripped "$armel/tests/board/board_agent" "$stage/usr/bin/board_agent"
    copy_stripped "$armel/tests/board/board_costs" "$stage/usr/bin/board_costs"
    # sensorctl's sample device tree, where it looks from its own folder.
    mkdir -p "$stage/usr/share/sensorctl"
    cp -r "$root/device" "$stage/usr/share/sensorctl/device"
    cp "$here/init.sh" "$stage/init"
    chmod 755 "$stage/init"
    # The file system's own power-cut probe (scripts/board/renameprobe.py).
    cp "$here/rename-probe.sh" "$stage/usr/share/board/rename-probe.sh"
    chmod 755 "$stage/usr/share/board/rename-probe.sh"
}

pack() {
    local stage=$1 out=$2
    (cd "$stage" && find . | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) | gzip -6 >"$out.new"
    mv "$out.new" "$out"
}

cmd_rootfs() {
    local dir=$1 armel=$2 out=$3 lib=${4:-}
    local stage=$dir/stage-$(basename "$out" .cpio.gz)
    fill_rootfs "$dir" "$armel" "$stage" "$lib"
    pack "$stage" "$out"
}

# The suite: the armel test executables that touch files, reports and the
# sensor thread, and the sample device tree at the path they were built
# with.
cmd_suitefs() {
    local dir=$1 armel=$2 out=$3 list=$here/suite.list
    local stage=$dir/stage-suite
    fill_rootfs "$dir" "$armel" "$stage"
    mkdir -p "$stage/usr/share/board/tests"
    local test
    while read -r test; do
        [[ -z $test || $test == \#* ]] && continue
        local built
        built=$(find "$armel/tests" -name "$test" -type f -perm -u+x | head -n 1)
        [[ -n $built ]] || die "$test missing in $armel/tests"
        copy_stripped "$built" "$stage/usr/share/board/tests/$test"
        echo "$test"
    done <"$list" >"$stage/usr/share/board/tests.list"
    cp "$here/suite.sh" "$stage/usr/share/board/suite.sh"
    chmod 755 "$stage/usr/share/board/suite.sh"
    # The suite puts it back at the path the tests were built with, after
    # the mounts: a source tree below /tmp would be hidden by its tmpfs.
    cp -r "$root/device" "$stage/usr/share/board/device"
    echo "$root" >"$stage/usr/share/board/source-root"
    pack "$stage" "$out"
}

# A partition's JFFS2 image: little-endian, 256 KiB erase blocks, padded to
# the partition with clean erase blocks.
jffs2_image() {
    local from=$1 size=$2 out=$3
    mkfs.jffs2 -l -q -U -e "$erase_block" --pad="$size" -r "$from" -o "$out"
}

cmd_flash() {
    local dir=$1
    local work=$dir/flash-parts
    rm -rf "$work"
    mkdir -p "$work/config" "$work/hd1"
    # hd1: the application's module configuration and style documents.
    cp -r "$root/device/hd1/." "$work/hd1/"
    # config: the factory settings as the camera leaves the factory; the
    # library makes code/config_file at its first start.
    cp -r "$root/device/mnt/mtd/." "$work/config/"
    jffs2_image "$work/hd1" "$hd1_size" "$work/hd1.jffs2"
    jffs2_image "$work/config" "$config_size" "$work/config.jffs2"
    # Erased NOR reads 0xff.
    head -c "$flash_bytes" /dev/zero | tr '\0' '\377' >"$dir/flash.img.new"
    dd if="$work/hd1.jffs2" of="$dir/flash.img.new" bs=64k seek=$((hd1_offset / 65536)) conv=notrunc status=none
    dd if="$work/config.jffs2" of="$dir/flash.img.new" bs=64k seek=$((config_offset / 65536)) conv=notrunc status=none
    mv "$dir/flash.img.new" "$dir/flash.img"
}

# boot DIR INITRD FLASH [RUN]: the serial console on standard input and
# output.
cmd_boot() {
    local dir=$1 initrd=$2 flash=$3 run=${4:-}
    local append="console=ttyAMA0 quiet"
    [[ -n $run ]] && append+=" sns.run=$run"
    exec qemu-system-arm "${qemu_machine[@]}" -nographic -no-reboot -monitor none \
        -kernel "$dir/zImage" -dtb "$dir/board.dtb" -initrd "$initrd" -append "$append" \
        -drive if=pflash,format=raw,file="$flash"
}

cmd_shell() {
    local dir=${1:-$root/build/board}
    [[ -f $dir/zImage && -f $dir/rootfs.cpio.gz && -f $dir/flash.img ]] ||
        die "$dir holds no board yet: run scripts/test.sh board first"
    cp "$dir/flash.img" "$dir/shell-flash.img"
    echo "board: a shell on the board (flash: $dir/shell-flash.img); leave with 'reboot -f', or Ctrl-A X"
    cmd_boot "$dir" "$dir/rootfs.cpio.gz" "$dir/shell-flash.img"
}

command=${1:-}
[[ $# -gt 0 ]] && shift
# Paths as absolute ones: some steps work from other folders (the RUN word
# of boot is no path).
args=()
for arg in "$@"; do
    if [[ $command == boot && ${#args[@]} -eq 3 ]]; then args+=("$arg"); else args+=("$(realpath -m "$arg")"); fi
done
set -- "${args[@]+"${args[@]}"}"
case $command in
    kernel) cmd_kernel "$@" ;;
    rootfs) cmd_rootfs "$@" ;;
    suitefs) cmd_suitefs "$@" ;;
    flash) cmd_flash "$@" ;;
    boot) cmd_boot "$@" ;;
    shell) cmd_shell "$@" ;;
    *) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; [[ $command == -h || $command == --help ]] ;;
esac
