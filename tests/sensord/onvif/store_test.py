#!/usr/bin/python3
"""sensord's ONVIF changes beside the JSON API's stores: SetImagingSettings
alternating a value while the page's client flushes (no flush may report a
failed write for a file that was written), resets side by side, and
ForcePersistence across a restart: true stores the current scheme, false
or absent applies only; where nothing can be stored (the factory table, a
refused window) the Set is refused and nothing applied. Every request loop
is bounded in count and time.

Exit status: 0 passed, 1 failed.
"""

import argparse
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (NS, SOURCE, Failure, Sensord, check, envelope, fault_codes, post,  # noqa: E402
                           username_token)

IMAGING = 'xmlns="http://www.onvif.org/ver20/imaging/wsdl"'
TT = 'xmlns:tt="http://www.onvif.org/ver10/schema"'
SCHEME0 = "mnt/mtd/code/config_file/sensor0.cfg"
FLUSHES = 300
LIMIT_S = 120


def set_brightness(daemon, value, persist=None):
    tail = "" if persist is None else "<ForcePersistence>%s</ForcePersistence>" % persist
    body = ("<SetImagingSettings %s %s><VideoSourceToken>%s</VideoSourceToken><ImagingSettings>"
            "<tt:Brightness>%d</tt:Brightness></ImagingSettings>%s</SetImagingSettings>"
            % (IMAGING, TT, SOURCE, value, tail))
    return post(daemon.imaging_url, envelope(body, username_token()))


def scheme_file(daemon):
    with open(os.path.join(daemon.root, SCHEME0), "rb") as f:
        return f.read()


def manual_scheme0(daemon):
    check(daemon.api_post("/api/mode", {"mode": 0})[0] == 200, "manual mode")
    check(daemon.api_post("/api/scheme", {"scheme": 0})[0] == 200, "scheme 0")


def test_flush_beside_sets(daemon):
    manual_scheme0(daemon)
    done = threading.Event()
    sets = {"answered": 0, "failed": []}

    def alternate():
        end = time.monotonic() + LIMIT_S
        n = 0
        while not done.is_set() and time.monotonic() < end and n < 20 * FLUSHES:
            status, _, body = set_brightness(daemon, 40 + n % 2)
            if status != 200:
                sets["failed"].append(body[:300])
            sets["answered"] += 1
            n += 1

    worker = threading.Thread(target=alternate)
    worker.start()
    statuses = {}
    lies = []
    try:
        end = time.monotonic() + LIMIT_S
        for _ in range(FLUSHES):
            if time.monotonic() > end:
                break
            status, answer = daemon.api_post("/api/flush", {})
            statuses[status] = statuses.get(status, 0) + 1
            if status == 500:
                lies.append(answer.get("error", ""))
    finally:
        done.set()
        worker.join(LIMIT_S)
    check(not worker.is_alive(), "the ONVIF client did not end")
    check(sets["answered"] > 0 and not sets["failed"], "ONVIF Sets failed: %s" % sets["failed"][:3])
    check(sum(statuses.values()) == FLUSHES, "only %d flushes within %d s" % (sum(statuses.values()), LIMIT_S))
    check(statuses.get(200) == FLUSHES, "flushes beside %d ONVIF Sets: %s; %s"
          % (sets["answered"], statuses, lies[:2]))
    print("flushes beside ONVIF Sets: %d of %d answered 200 beside %d Sets" % (statuses[200], FLUSHES,
                                                                                 sets["answered"]))


def test_resets_side_by_side(daemon):
    results = []
    lock = threading.Lock()

    def resets():
        for _ in range(50):
            status, answer = daemon.api_post("/api/reset", {})
            with lock:
                results.append((status, answer.get("error", "")))

    threads = [threading.Thread(target=resets) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(LIMIT_S)
    check(not any(t.is_alive() for t in threads), "the resets did not end")
    bad = [r for r in results if r[0] != 200]
    check(len(results) == 200 and not bad, "resets side by side: %d of %d failed: %s" % (len(bad), len(results),
                                                                                         bad[:2]))


def test_force_persistence(daemon):
    manual_scheme0(daemon)
    # false or absent: applied, not stored, as the page's sliders do.
    before = scheme_file(daemon)
    for persist, value in (("false", 62), (None, 63)):
        status, _, body = set_brightness(daemon, value, persist)
        check(status == 200, "ForcePersistence %s: %d %s" % (persist, status, body[:300]))
        check(daemon.value(34) == value, "brightness %d not applied" % value)
        check(scheme_file(daemon) == before, "ForcePersistence %s wrote the scheme's file" % persist)
    status, _, body = set_brightness(daemon, 64, "true")
    check(status == 200, "ForcePersistence true: %d %s" % (status, body[:300]))
    stored = scheme_file(daemon)
    check(stored != before, "ForcePersistence true left the scheme's file as it was")
    status, _, _ = set_brightness(daemon, 65, "false")
    check(status == 200 and daemon.value(34) == 65, "a Set after the store")
    daemon.stop(last=False)
    daemon.start()
    check(daemon.value(34) == 64, "after a restart brightness is %d, not the stored 64" % daemon.value(34))
    check(scheme_file(daemon) == stored, "the restart changed the scheme's file")

    # Where nothing can be stored, nothing is applied.
    lines = len(daemon.journal_lines())
    status, answer = daemon.api_post("/api/params", {"values": {"8001": 23, "8003": 1}})
    check(status == 200, "a window across midnight: %d %s" % (status, answer))
    status, _, body = set_brightness(daemon, 66, "true")
    check(status == 500 and fault_codes(body)[0] == (NS["env"], "Receiver") and "(507)" in body and
          "nothing applied" in body, "a refused window: %d %s" % (status, body[:400]))
    check(daemon.value(34) == 64, "brightness applied beside a refused window")
    check(scheme_file(daemon) == stored, "the refused window was stored")
    sent = [line for line in daemon.journal_lines()[lines:] if "KEY_BRIGHTNESS, set" in line]
    check(not sent, "a Set refused for its window reached the library: %s" % sent)
    sum_ = daemon.api("/api/status")["schemeSum"]
    check(daemon.api_post("/api/scheme", {"scheme": sum_})[0] == 200, "the factory table")
    brightness = daemon.value(34)
    lines = len(daemon.journal_lines())
    status, _, body = set_brightness(daemon, brightness + 1, "true")
    check(status == 500 and "factory table is current" in body and "nothing applied" in body,
          "the factory table: %d %s" % (status, body[:400]))
    check(daemon.value(34) == brightness, "brightness applied to the factory table")
    sent = [line for line in daemon.journal_lines()[lines:] if "KEY_BRIGHTNESS, set" in line]
    check(not sent, "a Set refused on the factory table reached the library: %s" % sent)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--only", help="one part: race, resets or persistence")
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="onvif-store.") as work:
        try:
            for name, test in (("race", test_flush_beside_sets), ("resets", test_resets_side_by_side),
                               ("persistence", test_force_persistence)):
                if args.only and args.only != name:
                    continue
                os.makedirs(os.path.join(work, name))
                daemon = Sensord(args.sensord, args.sample, os.path.join(work, name))
                try:
                    test(daemon)
                finally:
                    daemon.stop()
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
