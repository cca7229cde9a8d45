#!/usr/bin/python3
"""The schemes as ONVIF imaging presets: zeep in strict mode on the official
Imaging WSDL and npm's onvif list, read and choose them; a chosen preset
holds its scheme in manual mode, reaches the page's event stream and
`sensorctl --connect scheme`, and an unknown token is refused with the
standard fault, nothing changed. Every answer zeep receives is checked
against the official schemas.

Exit status: 0 passed, 1 failed, 77 skipped (no schemas; or no zeep or no
npm onvif, only without --require).
"""

import argparse
import json
import os
import subprocess
import sys
import threading
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (NS, PASSWORD, SOURCE, USER, Failure, Sensord,  # noqa: E402
                           check, npm_onvif, run_with_schemas, wait_for)
from zeep_client_test import services  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class EventTap:
    """The page's event stream, read as the page reads it."""

    def __init__(self, daemon):
        self.events = []
        self.response = urllib.request.urlopen("http://%s/api/events" % daemon.host, timeout=30)
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        kind = None
        try:
            for raw in self.response:
                line = raw.decode().rstrip("\n")
                if line.startswith("event:"):
                    kind = line[6:].strip()
                elif line.startswith("data:") and kind:
                    self.events.append((kind, json.loads(line[5:])))
        except Exception:  # noqa: BLE001 - the stream ends with the daemon
            pass

    def saw(self, kind, **fields):
        return any(k == kind and all(d.get(f) == v for f, v in fields.items()) for k, d in list(self.events))


def sensorctl_scheme(sensorctl, daemon):
    r = subprocess.run([sensorctl, "--connect=" + daemon.host, "scheme"], capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, "sensorctl --connect scheme failed: %s" % r.stderr)
    return r.stdout.strip()


def test_zeep(folder, args, work, schemas):
    from zeep.exceptions import Fault
    daemon = Sensord(args.sensord, args.sample, work)
    try:
        _, _, imaging = services(folder, daemon, schemas)
        presets = imaging.GetPresets(VideoSourceToken=SOURCE)
        got = [(p.token, p.type, p.Name) for p in presets]
        print("GetPresets: %s" % got)
        check([t for t, _, _ in got] == ["scheme_0", "scheme_1", "scheme_2", "scheme_3", "factory"],
              "preset tokens %s" % got)
        check(got[0][2] == "Scheme 0, 00:00-24:00" and got[-1][2] == "Factory defaults", "preset names %s" % got)
        check(all(t == "Custom" for _, t, _ in got), "preset types %s" % got)
        check(imaging.GetCurrentPreset(VideoSourceToken=SOURCE).token == "scheme_0", "current preset")

        tap = EventTap(daemon)
        imaging.SetCurrentPreset(VideoSourceToken=SOURCE, PresetToken="scheme_2")
        status = daemon.api("/api/status")
        check(status["scheme"] == 2 and status["mode"] == 0, "after SetCurrentPreset: scheme %s mode %s"
              % (status["scheme"], status["mode"]))
        check(imaging.GetCurrentPreset(VideoSourceToken=SOURCE).token == "scheme_2", "current preset after the set")
        wait_for("the page's scheme event", lambda: tap.saw("scheme", scheme=2), timeout=5)
        wait_for("the page's mode event", lambda: tap.saw("mode", mode=0), timeout=5)
        check(sensorctl_scheme(args.sensorctl, daemon).startswith("scheme 2"), "sensorctl --connect scheme")

        imaging.SetCurrentPreset(VideoSourceToken=SOURCE, PresetToken="factory")
        check(daemon.api("/api/status")["scheme"] == 4, "the factory preset")
        try:
            imaging.SetCurrentPreset(VideoSourceToken=SOURCE, PresetToken="scheme_9")
            raise Failure("an unknown preset was accepted")
        except Fault as f:
            subcodes = [(s.namespace, s.localname) for s in f.subcodes]
            check(f.code == "env:Sender" and subcodes == [(NS["ter"], "InvalidArgVal"), (NS["ter"], "NoImagingPreset")],
                  "fault %s %s" % (f.code, subcodes))
        check(daemon.api("/api/status")["scheme"] == 4, "a refused preset changed the scheme")
    finally:
        daemon.stop()


def test_npm(args, work):
    node, modules = npm_onvif()
    if node is None:
        check(not args.require, modules)
        print("npm onvif: skipped, " + modules)
        return
    os.makedirs(os.path.join(work, "npm"))
    daemon = Sensord(args.sensord, args.sample, os.path.join(work, "npm"))
    try:
        r = subprocess.run([node, os.path.join(HERE, "npm_presets.js"), modules, str(daemon.port), USER, PASSWORD,
                            "scheme_1"], capture_output=True, text=True, timeout=90)
        check(r.returncode == 0, "npm presets failed (%d): %s" % (r.returncode, r.stderr[-1500:]))
        seen = json.loads(r.stdout.strip().splitlines()[-1])
        print("npm onvif: %s" % seen)
        check(seen["before"] == "scheme_0" and seen["after"] == "scheme_1", "npm presets %s" % seen)
        status = daemon.api("/api/status")
        check(status["scheme"] == 1 and status["mode"] == 0, "npm's preset: scheme %s mode %s"
              % (status["scheme"], status["mode"]))
        check(sensorctl_scheme(args.sensorctl, daemon).startswith("scheme 1"), "sensorctl --connect scheme")
    finally:
        daemon.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sensorctl", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--require", action="store_true")
    args = ap.parse_args()

    def run(folder, work, schemas):
        test_zeep(folder, args, work, schemas)
        test_npm(args, work)

    return run_with_schemas(args, "onvif-presets.", run)


if __name__ == "__main__":
    sys.exit(main())
