#!/bin/sh
# The flash's file system under power cuts, without the library: four files
# replaced the way the library replaces a scheme file (a temporary file
# beside it, synced, renamed over it, the folder synced) and, every R-th
# round of each (8; 0: never), removed. Run by the board's init for
# "sns.run=probe:G[:R]", with G the first generation of this boot (the
# host's driver, scripts/board/renameprobe.py, keeps them rising over the
# boots).
#
# What it prints:
#   @@ pfile NAME G ino=I | missing | torn BYTES   what the previous cut left
#   @@ loop probe
#   @@ do w N G | do rm N G      before each step
#   @@ ack w N G | ack rm N G    after it
dir=/mnt/mtd/probe
g=${1%%:*}
every=8
case $1 in *:*) every=${1#*:} ;; esac
mkdir -p "$dir"
sync "$dir"
# The library's files are 624 bytes: a generation, then padding to that.
pad=$(printf '%0600d' 0)
for n in 0 1 2 3; do
    for name in f$n f$n.tmp; do
        if [ ! -e "$dir/$name" ]; then
            echo "@@ pfile $name missing"
            continue
        fi
        set -- $(cat "$dir/$name")
        ino=$(ls -i "$dir/$name" | awk '{ print $1 }')
        if [ "$#" -eq 2 ] && [ "$2" = "$pad" ]; then
            echo "@@ pfile $name $1 ino=$ino"
        else
            echo "@@ pfile $name torn $(wc -c <"$dir/$name")"
        fi
    done
done
# What a cut left under a temporary name goes first, as the library's start
# removes it.
rm -f "$dir"/*.tmp
sync "$dir"
echo "@@ init whole"
echo "@@ loop probe"
while :; do
    g=$((g + 1))
    n=$((g % 4))
    if [ "$every" -gt 0 ] && [ $(((g / 4) % every)) -eq $((every - 1)) ]; then
        echo "@@ do rm $n $g"
        rm -f "$dir/f$n"
        sync "$dir"
        echo "@@ ack rm $n $g"
    else
        echo "@@ do w $n $g"
        printf '%s %s\n' "$g" "$pad" >"$dir/f$n.tmp"
        sync "$dir/f$n.tmp"
        mv "$dir/f$n.tmp" "$dir/f$n"
        sync "$dir"
        echo "@@ ack w $n $g"
    fi
done
