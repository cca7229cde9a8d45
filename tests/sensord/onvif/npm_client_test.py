#!/usr/bin/python3
"""npm's onvif package (installed from its lock file by the test set-up
into SNS_ONVIF_NPM, default build/onvif-npm) against sensord: the client
connects, reads and sets through its own calls (npm_client.js), and the
values reach the image-algorithm library (the journal) and the page's API.

Exit status: 0 passed, 1 failed, 77 skipped (no node or no installed
package; only without --require).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import PASSWORD, REPO, SKIP, USER, Failure, Sensord, check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def run_client(node, modules, daemon, kind=""):
    r = subprocess.run([node, os.path.join(HERE, "npm_client.js"), modules, str(daemon.port), USER, PASSWORD, kind],
                       capture_output=True, text=True, timeout=90)
    check(r.returncode == 0, "npm client failed (%d): %s" % (r.returncode, r.stderr[-2000:]))
    return json.loads(r.stdout.strip().splitlines()[-1])


def journal_has(daemon, text):
    return any(text in line for line in daemon.journal_lines())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--require", action="store_true")
    args = ap.parse_args()
    node = shutil.which("node") or shutil.which("nodejs")
    modules = os.path.abspath(os.environ.get("SNS_ONVIF_NPM") or os.path.join(REPO, "build", "onvif-npm"))
    modules = os.path.join(modules, "node_modules")
    if node is None or not os.path.isdir(os.path.join(modules, "onvif")):
        print("skipped: %s (sns_install_onvif_npm of scripts/common.sh installs it)"
              % ("no node" if node is None else "npm's onvif is not installed in " + modules))
        return 1 if args.require else SKIP
    with tempfile.TemporaryDirectory(prefix="onvif-npm.") as work:
        try:
            os.makedirs(os.path.join(work, "camera"))
            daemon = Sensord(args.sensord, args.sample, os.path.join(work, "camera"))
            try:
                seen = run_client(node, modules, daemon)
                check(seen["sourceToken"] == "video_source_0" and seen["profiles"] == 2, "connect: %s" % seen)
                check(seen["info"]["model"] == "IPC-B2231", "device information %s" % seen["info"])
                check(seen["before"]["brightness"] == 50 and seen["before"]["irCutFilter"] == "AUTO",
                      "settings %s" % seen["before"])
                check(seen["options"]["brightness"] == {"min": 0, "max": 100}, "options %s" % seen["options"])
                after = seen["after"]
                check(after["brightness"] == 64 and after["irCutFilter"] == "ON" and
                      after["wideDynamicRange"] == {"mode": "ON", "level": 30}, "read back %s" % after)
                check("Sharpness" in (seen["refused"] or ""), "sharpness 250 was not refused: %s" % seen["refused"])
                check(seen["afterZero"] == 64 and seen["zero"] == 0,
                      "brightness 0: %s through the client's call, %s through its request function"
                      % (seen["afterZero"], seen["zero"]))
                check(journal_has(daemon, "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 0) = 0"), "brightness 0 not sent")
                for text in ("ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 64) = 0", "ia_ioctrl(0x90 KEY_DN_MODE, set, 1) = 0",
                             "ia_ioctrl(0x940 KEY_WDR_MODE, set, 1) = 0"):
                    check(journal_has(daemon, text), "the journal lacks " + text)
                check(daemon.value(34) == 0 and daemon.value(144) == 1 and daemon.value(2369) == 30
                      and daemon.value(2321) == 50, "the page's API shows other values")
            finally:
                daemon.stop()
            os.makedirs(os.path.join(work, "dome"))
            daemon = Sensord(args.sensord, args.sample, os.path.join(work, "dome"), dome=True)
            try:
                seen = run_client(node, modules, daemon, "dome")
                check(seen["status"].get("focusStatus20", {}).get("position") == 3000, "focus status %s" % seen["status"])
                check(journal_has(daemon, "ia_ioctrl(0x610 KEY_MF_POSITION, set, 3000) = 0"), "no focus move")
            finally:
                daemon.stop()
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
