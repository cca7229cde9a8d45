#!/usr/bin/python3
"""libonvif (Debian's libonvif-dev) through a small C program
(libonvif_client.c) against sensord: its clock offset, services, device
information, first profile, imaging options and settings, and a new
brightness that reaches the image-algorithm library (the journal) and the
page's API, and one out of range refused without a change.

Exit status: 0 passed, 1 failed, 77 skipped (the program was not built;
only without --require).
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import PASSWORD, SKIP, USER, Failure, Sensord, check  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--client", required=True)
    ap.add_argument("--require", action="store_true")
    args = ap.parse_args()
    if not os.access(args.client, os.X_OK):
        print("skipped: %s was not built (libonvif-dev)" % args.client)
        return 1 if args.require else SKIP
    with tempfile.TemporaryDirectory(prefix="onvif-libonvif.") as work:
        try:
            daemon = Sensord(args.sensord, args.sample, work)
            try:
                # libonvif itself leaks a few parsed documents per run; in
                # the sanitizer lane only the client's leak check is off.
                env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
                r = subprocess.run([args.client, daemon.device_url, USER, PASSWORD, "61"], capture_output=True,
                                   text=True, timeout=60, env=env)
                seen = dict(line.split("=", 1) for line in r.stdout.splitlines() if "=" in line)
                check(r.returncode == 0, "libonvif client failed: %s %s" % (r.stdout, r.stderr[-1000:]))
                check(abs(int(seen["time_offset"])) < 120, "clock offset %s" % seen["time_offset"])
                check("/onvif/imaging_service" in seen["imaging_service"], "imaging service %s" % seen)
                check(seen["serial"] == "B2231A0000017" and seen["profile"] == "profile_0", "device %s" % seen)
                check((seen["brightness_min"], seen["brightness_max"], seen["brightness"]) == ("0", "100", "50"),
                      "options and settings %s" % seen)
                check(seen["brightness_after"] == "61", "brightness read back %s" % seen["brightness_after"])
                check(seen["refused"] == "1" and seen["brightness_kept"] == "61",
                      "brightness 150: refused %s, then %s" % (seen["refused"], seen["brightness_kept"]))
                check(any("ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 61) = 0" in line for line in daemon.journal_lines()),
                      "brightness 61 did not reach the library")
                check(daemon.value(34) == 61 and daemon.value(2321) == 50, "the page's API shows other values")
            finally:
                daemon.stop()
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
