#!/usr/bin/env python3
"""Power cuts on the emulated board's flash file system alone, without the
library: does a name that was removed come back after a cut?

Each board boots with "sns.run=probe:G:R" (scripts/board/rename-probe.sh),
which reports what the previous cut left and then replaces four files in turn
the way the library replaces a scheme file, removing each one every R-th
round (8; 0: never), until the host pulls the plug. The next boot on the same
flash reports.

A file found after a cut must hold what its last acknowledged step left (its
generation, or no file after a removal) or what the step under way would
leave. Counted: cuts that fell between the two halves of a rename (the target
and its temporary file two names of one inode), removed names back, older
generations back, files missing, torn files.

usage: renameprobe.py --dir build/board --initrd build/board/rootfs.cpio.gz
                      --flash build/board/flash.img --work build/board/probe
                      [--cuts N] [--boards N] [--remove-every R]
"""
import argparse
import os
import random
import shutil
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from powercut import run_boot  # noqa: E402

FILES = 4


def found_files(boot):
    """name -> ("whole", g, ino) | ("missing",) | ("torn",) from the pfile lines."""
    found = {}
    for line in boot.lines:
        at = line.find("@@ pfile ")
        if at < 0:
            continue
        words = line[at + 3:].split()
        if len(words) < 3:
            continue
        name = words[1]
        if words[2] == "missing":
            found[name] = ("missing",)
        elif words[2] == "torn":
            found[name] = ("torn",)
        else:
            found[name] = ("whole", int(words[2]), words[3] if len(words) > 3 else "")
    return found


def steps(boot):
    out = []
    for line in boot.lines:
        at = line.find("@@ ")
        words = line[at + 3:].split() if at >= 0 else []
        if len(words) == 4 and words[0] in ("do", "ack") and words[1] in ("w", "rm"):
            out.append((words[0], words[1], int(words[2]), int(words[3])))
    return out


def judge(prev, boot):
    """Counts of what the cut made in prev left, as boot found it."""
    before, after = found_files(prev), found_files(boot)
    counts = {"split rename": 0, "removed name back": 0, "older back": 0, "missing": 0, "torn": 0}
    notes = []
    for n in range(FILES):
        name = "f%d" % n
        held = before.get(name, ("missing",))
        if held[0] == "torn":
            continue
        held = held[1] if held[0] == "whole" else None
        under_way, removed_at = "none", None
        for kind, op, m, g in steps(prev):
            if m != n:
                continue
            value = g if op == "w" else None
            if kind == "do":
                under_way = value
            else:
                held, under_way = value, "none"
                removed_at = g if op == "rm" else None
        state = after.get(name, ("missing",))
        tmp = after.get(name + ".tmp", ("missing",))
        if state[0] == "whole" and tmp[0] == "whole" and state[2] == tmp[2]:
            counts["split rename"] += 1
        if state[0] == "torn":
            counts["torn"] += 1
            notes.append("%s torn" % name)
        elif state[0] == "missing":
            if held is not None and under_way is not None:
                counts["missing"] += 1
                notes.append("%s missing, %d acknowledged" % (name, held))
        elif state[1] != held and state[1] != under_way:
            if held is None:
                counts["removed name back"] += 1
                notes.append("%s removed (step %s) is back with generation %d" % (name, removed_at, state[1]))
            else:
                counts["older back"] += 1
                notes.append("%s holds generation %d, %d acknowledged" % (name, state[1], held))
    return counts, notes


class Board(threading.Thread):
    def __init__(self, args, index, cuts, results, lock):
        super().__init__()
        self.args, self.index, self.cuts = args, index, cuts
        self.rng = random.Random(args.seed * 1000 + index)
        self.results, self.lock = results, lock
        self.error = None

    def run(self):
        try:
            self.run_cuts()
        except Exception as e:  # reported by the main thread
            self.error = "board %d: %s" % (self.index, e)

    def run_cuts(self):
        flash = os.path.join(self.args.work, "board%d.img" % self.index)
        shutil.copyfile(self.args.flash, flash)
        log = open(os.path.join(self.args.work, "board%d.log" % self.index), "w")
        prev, highest, pace = None, 0, 0.05
        for k in range(self.cuts + 1):
            delay = self.rng.uniform(0.0, 3.0 * pace * 8)
            log.write("=== boot %d: probe from %d, cut after %.3f s\n" % (k, highest + 1, delay))
            run = "probe:%d:%d" % (highest + 1, self.args.remove_every)
            boot = run_boot(self.args, flash, run, delay, log)
            log.flush()
            if boot.loop_at is None:
                raise RuntimeError("boot %d never reached its loop; see %s" % (k, log.name))
            for kind, _, _, g in steps(boot):
                highest = max(highest, g)
            acks = sum(1 for s in steps(boot) if s[0] == "ack")
            if acks and boot.cut_after:
                pace = (pace + boot.cut_after / acks) / 2
            if prev is not None:
                counts, notes = judge(prev, boot)
                with self.lock:
                    self.results.append((self.index, k - 1, counts, notes))
            prev = boot
        log.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", required=True)
    p.add_argument("--initrd", required=True)
    p.add_argument("--flash", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--cuts", type=int, default=200)
    p.add_argument("--boards", type=int, default=4)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--remove-every", type=int, default=8, help="rounds of a file per removal (0: never)")
    args = p.parse_args()
    args.board_sh = os.path.join(os.path.dirname(os.path.abspath(__file__)), "board.sh")
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1 << 30)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    boards = max(1, min(args.boards, args.cuts))
    per_board = [args.cuts // boards + (1 if i < args.cuts % boards else 0) for i in range(boards)]
    results, lock = [], threading.Lock()
    start = time.monotonic()
    threads = [Board(args, i, per_board[i], results, lock) for i in range(boards)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    total = {}
    for _, _, counts, _ in results:
        for key, v in counts.items():
            total[key] = total.get(key, 0) + v
    print("rename probe: %d cuts on %d boards in %.0f s (seed %d, %s, logs in %s)" %
          (len(results), boards, time.monotonic() - start, args.seed,
           "each file removed every %d rounds" % args.remove_every if args.remove_every else "no removal",
           args.work))
    for key in ("split rename", "removed name back", "older back", "missing", "torn"):
        cuts = sum(1 for _, _, counts, _ in results if counts.get(key))
        print("  %-18s %5d files after %d cuts" % (key, total.get(key, 0), cuts))
    shown = 0
    for index, k, _, notes in results:
        for note in notes:
            if shown < 12:
                print("  board %d boot %d: %s" % (index, k, note))
                shown += 1
    errors = [t.error for t in threads if t.error]
    for e in errors:
        print("error: " + e, file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
