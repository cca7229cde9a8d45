#!/bin/sh
# init of the emulated camera board (busybox). Mounts what a camera mounts,
# then runs what the kernel command line's "sns.run=" asks for and
# restarts (qemu runs with -no-reboot, so it ends), or gives a shell.
/bin/busybox mkdir -p /usr/bin /usr/sbin /sbin
/bin/busybox --install -s 2>/dev/null
export PATH=/usr/bin:/usr/sbin:/bin:/sbin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
# /tmp in RAM, as on the camera: what goes there is gone at the next start.
mount -t tmpfs -o size=8m,mode=1777 tmpfs /tmp
# The flash partitions (/proc/mtd names them): the application's files and
# the configuration.
mount -t jffs2 mtd3 /hd1 || echo "@@ mount failed /hd1"
mount -t jffs2 mtd4 /mnt/mtd || echo "@@ mount failed /mnt/mtd"
# No battery-backed clock on this board: every start is at noon of one day.
date -s "2026-01-01 12:00:00" >/dev/null

run=
for word in $(cat /proc/cmdline); do
    case $word in
        sns.run=*) run=${word#sns.run=} ;;
    esac
done

echo "@@ booted $(cut -d' ' -f1 /proc/uptime)"
case $run in
    agent:*) board_agent "${run#agent:}" ;;
    probe:*) /usr/share/board/rename-probe.sh "${run#probe:}" ;;
    costs) board_costs /usr/bin/sensorctl ;;
    demo) sensorctl demo; echo "@@ demo exit $?" ;;
    suite) /usr/share/board/suite.sh ;;
    "") setsid cttyhack sh -l ;;
    *) echo "@@ unknown sns.run=$run" ;;
esac
echo "@@ end"
# What the run wrote reaches the flash before the board stops.
sync
umount /mnt/mtd /hd1 2>/dev/null
reboot -f
