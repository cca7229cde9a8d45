#!/bin/sh
# The suite on the board: each test executable of tests.list in turn, its
# temporary device roots on the configuration partition's JFFS2, bounded
# by a watchdog; the host counts gtest's lines.
dir=/usr/share/board
# The tests copy the sample device tree from the source folder they were
# built in; it is linked there now that /tmp and the flash are mounted.
src=$(cat $dir/source-root)
if [ ! -d "$src/device" ]; then
    mkdir -p "$src" && ln -s $dir/device "$src/device"
fi
mkdir -p /mnt/mtd/suite
export TMPDIR=/mnt/mtd/suite
for t in $(cat $dir/tests.list); do
    echo "@@ test $t start"
    timeout -s KILL 300 $dir/tests/$t --gtest_color=no
    echo "@@ test $t exit $?"
    rm -rf /mnt/mtd/suite/*
done
rm -rf /mnt/mtd/suite
