#!/usr/bin/env python3
"""Power cuts on the emulated camera board, by pulling the plug.

Each board has its own flash image. A boot of a board first reports what the
previous cut left (the agent's "@@ file", "@@ version", "@@ init" lines), then
runs one operation in a loop; at a random moment of that loop the host kills
qemu with SIGKILL, and the next boot on the same flash reports that cut. The
operations take turns over the cuts. A last boot per board reports its last
cut.

A cut is torn when a scheme or version file is not whole afterwards, or the
start after it does not come up whole (a file not whole, a file left over, a
stored table changed); it is lost when a file that the operation does not
delete is missing, or holds an older table than the last flush the board
acknowledged. Where a loop resets (reset, switchflush, resetswitch), each
scheme file must hold the table of the last flush or reset acknowledged, or
that of the one under way: the factory table for a reset.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

OPS = ["flush", "firststart", "versionchange", "reset", "setversion", "switchflush", "resetswitch"]
# Operations whose run may leave a scheme file missing: the clean-up of a
# start after a version change, the removal of the first start.
MAY_REMOVE_SCHEMES = {"firststart", "versionchange"}
# Operations judged against their flushes and resets in order ("@@ do" and
# "@@ ack" lines).
JUDGED_IN_ORDER = {"reset", "switchflush", "resetswitch"}
# Operations told the first generation their flushes may take, so that a
# board's generations never repeat.
TAKES_GENERATION = {"flush", "switchflush", "resetswitch"}
MAY_REMOVE_VERSION = {"firststart"}
BOOT_TIMEOUT = 120.0


class Boot:
    """One boot of a board: its serial lines and what they say."""

    def __init__(self):
        self.lines = []
        self.files = {}        # name -> ("whole", g) | ("missing",) | ("torn", size, why)
        self.after_files = {}  # the same, after the start
        self.after_init = False
        self.version = None    # ("whole", v) | ("missing",) | ("torn", size)
        self.leftover = []
        self.init = None       # "whole" | "bad ..."
        self.acks = 0
        self.flushed = {}      # scheme -> last acknowledged generation
        self.booted_at = None  # seconds from start to "@@ booted"
        self.loop_at = None    # seconds from start to "@@ loop"
        self.ended = False
        self.cut_after = None  # seconds of the loop before the cut
        self.factory_gen = None
        self.steps = []        # ("do" | "ack", "flush", s, g) | ("do" | "ack", "reset"), in order
        self.highest_gen = -1  # of the files found and the flushes begun

    def take(self, line, t):
        self.lines.append(line)
        # The library's reports may leave a line open (colour codes).
        at = line.find("@@ ")
        if at < 0:
            return
        words = line[at + 3:].split()
        if not words:
            return
        w = words[0]
        if w == "booted":
            self.booted_at = t
            self.guest_boot = float(words[1])
        elif w == "factory" and len(words) > 2:
            self.factory_gen = int(words[2])
        elif w == "do" and len(words) > 1:
            if words[1] == "flush":
                self.steps.append(("do", "flush", int(words[2]), int(words[3])))
                self.highest_gen = max(self.highest_gen, int(words[3]))
            else:
                self.steps.append(("do", words[1]))
        elif w == "after":
            self.after_init = True
        elif w == "file":
            files = self.after_files if self.after_init else self.files
            name, state = words[1], words[2]
            if state == "whole":
                files[name] = ("whole", int(words[3].split("=")[1]))
                self.highest_gen = max(self.highest_gen, files[name][1])
            elif state == "missing":
                files[name] = ("missing",)
            else:
                files[name] = ("torn", words[3], " ".join(words[4:]))
        elif w == "version" and not self.after_init:
            if words[1] == "whole":
                self.version = ("whole", int(words[2]))
            elif words[1] == "missing":
                self.version = ("missing",)
            else:
                self.version = ("torn", words[2])
        elif w == "leftover" and not self.after_init:
            self.leftover.append(words[1])
        elif w == "init":
            self.init = " ".join(words[1:])
        elif w == "loop":
            self.loop_at = t
        elif w == "ack":
            self.acks += 1
            if words[1] == "flush":
                self.flushed[int(words[2])] = int(words[3])
                self.steps.append(("ack", "flush", int(words[2]), int(words[3])))
            else:
                self.steps.append(("ack", words[1]))
        elif w == "end":
            self.ended = True


def run_boot(args, flash, run, cut_delay, log):
    """Boots; kills qemu cut_delay seconds after the loop started (None: let
    it end). Returns the Boot."""
    cmd = [args.board_sh, "boot", args.dir, args.initrd, flash, run]
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            start_new_session=True)
    boot = Boot()
    timer = None
    killed = threading.Event()

    def kill():
        killed.set()
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    watchdog = threading.Timer(BOOT_TIMEOUT, kill)
    watchdog.start()
    try:
        for raw in proc.stdout:
            t = time.monotonic() - start
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            log.write(line + "\n")
            # The plug may be pulled in the middle of a line.
            if raw.endswith(b"\n"):
                boot.take(line, t)
            if "@@ loop" in line and cut_delay is not None and timer is None:
                boot.cut_after = cut_delay
                timer = threading.Timer(cut_delay, kill)
                timer.start()
    finally:
        proc.wait()
        watchdog.cancel()
        if timer is not None:
            timer.cancel()
    boot.timed_out = killed.is_set() and (timer is None or not timer.finished.is_set()) and boot.loop_at is None
    boot.killed = killed.is_set()
    return boot


def judge_in_order(prev_boot, boot):
    """Lost reasons of a cut in a loop of flushes and resets: each scheme file
    holds the table of its last acknowledged step (as the start before the
    loop found it, then flush generation or factory table), or of the step
    under way."""
    lost = []
    factory = prev_boot.factory_gen
    for name, start in sorted(prev_boot.after_files.items()):
        if start[0] != "whole":
            continue
        s = int(name[len("sensor"):-len(".cfg")])
        held, under_way = start[1], None
        for step in prev_boot.steps:
            if step[1] == "flush" and step[2] != s:
                continue
            if step[0] == "do":
                under_way = step[3] if step[1] == "flush" else factory
            else:
                held = step[3] if step[1] == "flush" else factory
                under_way = None
        state = boot.files.get(name)
        if state is None or state[0] == "torn":
            continue
        if state[0] == "missing":
            lost.append("%s missing (held generation %d)" % (name, held))
        elif state[1] != held and state[1] != under_way:
            lost.append("%s holds generation %d, %d was acknowledged%s" %
                        (name, state[1], held, "" if under_way is None else " (%d under way)" % under_way))
    return lost


def judge(prev_op, prev_boot, boot):
    """(torn reasons, lost reasons) of the cut made during prev_boot, as the
    next boot found them."""
    torn, lost = [], []
    for name, state in sorted(boot.files.items()):
        # A file the start before left torn (only where files are written in
        # place) is no tear of this cut.
        if state[0] == "torn" and prev_boot.after_files.get(name, ("",))[0] == "torn":
            continue
        if state[0] == "torn":
            torn.append("%s torn (%s bytes, %s)" % (name, state[1], state[2]))
        elif state[0] == "missing" and prev_op not in MAY_REMOVE_SCHEMES | JUDGED_IN_ORDER:
            lost.append("%s missing" % name)
    if boot.version is None:
        torn.append("no version report")
    elif boot.version[0] == "torn":
        torn.append("snsversion.cfg torn (%s bytes)" % boot.version[1])
    elif boot.version[0] == "missing" and prev_op not in MAY_REMOVE_VERSION:
        lost.append("snsversion.cfg missing")
    elif prev_op == "setversion" and prev_boot.acks > 0 and boot.version[0] == "whole" and boot.version[1] != 8:
        lost.append("snsversion.cfg holds %d after setVersion(8)" % boot.version[1])
    carried = [n for n, st in prev_boot.after_files.items() if st[0] == "torn"]
    if boot.init != "whole" and not (carried and boot.init == "bad files"):
        torn.append("start after the cut: %s" % (boot.init or "did not finish"))
    if prev_op in JUDGED_IN_ORDER:
        lost += judge_in_order(prev_boot, boot)
    if prev_op == "flush":
        for s, g in sorted(prev_boot.flushed.items()):
            state = boot.files.get("sensor%d.cfg" % s)
            if state is not None and state[0] == "whole" and state[1] < g:
                lost.append("sensor%d.cfg holds generation %d, %d was flushed" % (s, state[1], g))
    return torn, lost


class Board(threading.Thread):
    def __init__(self, args, index, cuts, seed, results, lock):
        super().__init__()
        self.args, self.index, self.cuts = args, index, cuts
        self.rng = random.Random(seed)
        self.results, self.lock = results, lock
        self.flash = os.path.join(args.work, "board%d.img" % index)
        self.error = None

    def run(self):
        try:
            self.run_cuts()
        except Exception as e:  # reported by the main thread
            self.error = "board %d: %s" % (self.index, e)

    def run_cuts(self):
        shutil.copyfile(self.args.flash, self.flash)
        log = open(os.path.join(self.args.work, "board%d.log" % self.index), "w")
        # The loop's pace per operation, from the acknowledgements seen:
        # cuts fall within about three rounds of it.
        pace = {}
        prev_op, prev_boot = None, None
        highest_gen = -1
        for k in range(self.cuts + 1):
            last = k == self.cuts
            op = "check" if last else OPS[(self.index + k) % len(OPS)]
            delay = None
            if not last:
                window = 3.0 * pace.get(op, 0.3)
                delay = self.rng.uniform(0.0, window)
            log.write("=== boot %d: %s, cut after %s s\n" % (k, op, "none" if delay is None else "%.3f" % delay))
            run = "agent:" + op
            if op in TAKES_GENERATION:
                run += ":%d" % (highest_gen + 1)
            boot = run_boot(self.args, self.flash, run, delay, log)
            highest_gen = max(highest_gen, boot.highest_gen)
            log.flush()
            if boot.init is None:
                raise RuntimeError("boot %d (%s) did not start the controller; see %s" %
                                   (k, op, log.name))
            if not last and boot.loop_at is None:
                raise RuntimeError("boot %d (%s) never reached its loop; see %s" % (k, op, log.name))
            if last and not boot.ended:
                raise RuntimeError("the last boot did not end; see %s" % log.name)
            if prev_op is not None:
                torn, lost = judge(prev_op, prev_boot, boot)
                with self.lock:
                    self.results.append({"op": prev_op, "torn": torn, "lost": lost, "acks": prev_boot.acks,
                                         "delay": prev_boot.cut_after, "board": self.index, "boot": k - 1,
                                         "booted": boot.booted_at, "guest_boot": getattr(boot, "guest_boot", None)})
            if not last and boot.acks > 0 and boot.cut_after:
                seen = boot.cut_after / boot.acks
                pace[op] = seen if op not in pace else (pace[op] + seen) / 2
            prev_op, prev_boot = op, boot
        log.close()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--dir", required=True, help="the board folder (zImage, board.dtb)")
    p.add_argument("--initrd", required=True)
    p.add_argument("--flash", required=True, help="the flash image of a fresh camera")
    p.add_argument("--work", required=True, help="folder for the boards' images and logs")
    p.add_argument("--cuts", type=int, default=300)
    p.add_argument("--boards", type=int, default=4)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--label", default="power cuts")
    p.add_argument("--control", action="store_true", help="a control run: torn files are expected, not a failure")
    args = p.parse_args()
    args.board_sh = os.path.join(os.path.dirname(os.path.abspath(__file__)), "board.sh")
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)

    boards = max(1, min(args.boards, args.cuts))
    per_board = [args.cuts // boards + (1 if i < args.cuts % boards else 0) for i in range(boards)]
    results, lock = [], threading.Lock()
    start = time.monotonic()
    threads = [Board(args, i, per_board[i], seed * 1000 + i, results, lock) for i in range(boards)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - start
    errors = [t.error for t in threads if t.error]

    print("%s: %d cuts on %d boards in %.0f s (seed %d, logs in %s)" %
          (args.label, len(results), boards, took, seed, args.work))
    print("  %-14s %5s %5s %5s   %s" % ("operation", "cuts", "torn", "lost", "acknowledged rounds before the cut"))
    for op in OPS:
        rs = [r for r in results if r["op"] == op]
        if not rs:
            continue
        acks = sorted(r["acks"] for r in rs)
        hist = {}
        for a in acks:
            bucket = min(a, 5)
            hist[bucket] = hist.get(bucket, 0) + 1
        spread = " ".join("%s:%d" % ("5+" if b == 5 else b, hist[b]) for b in sorted(hist))
        print("  %-14s %5d %5d %5d   %s" % (op, len(rs), sum(1 for r in rs if r["torn"]),
                                          sum(1 for r in rs if r["lost"]), spread))
    torn = [r for r in results if r["torn"]]
    lost = [r for r in results if r["lost"]]
    print("  %-14s %5d %5d %5d" % ("total", len(results), len(torn), len(lost)))
    boots = [r["booted"] for r in results if r["booted"] is not None]
    if boots:
        guest = [r["guest_boot"] for r in results if r["guest_boot"] is not None]
        print("  boot, qemu start to the board's init script: median %.2f s, max %.2f s (guest clock: %.2f s)" %
              (statistics.median(boots), max(boots), statistics.median(guest) if guest else 0))
    shown = 0
    for r in torn + lost:
        if shown >= 8:
            break
        print("  board %d boot %d (%s, cut %.3f s into the loop after %d rounds): %s" %
              (r["board"], r["boot"], r["op"], r["delay"] or 0, r["acks"], "; ".join(r["torn"] + r["lost"])))
        shown += 1
    for e in errors:
        print("error: " + e, file=sys.stderr)
    if errors:
        return 1
    if args.control:
        if not torn:
            print("  the control run tore nothing: the spread of the cuts is above")
        return 0
    return 1 if torn or lost else 0


if __name__ == "__main__":
    sys.exit(main())
