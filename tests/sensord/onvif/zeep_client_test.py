#!/usr/bin/python3
"""sensord's ONVIF services through zeep in strict mode on the official
WSDLs: connect with a WS-Security digest and with HTTP digest, read the
imaging settings and options, set brightness, WDR and IR cut and read them
back, the values reaching the image-algorithm library (the journal) and the
page's API; a refused value gives the standard fault and changes nothing;
focus moves on the dome. Every answer zeep receives is checked against the
official schemas.

Exit status: 0 passed, 1 failed, 77 skipped (no schemas; or no zeep, only
without --require).
"""

import argparse
import os
import sys
import tempfile
import time
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (NS, PASSWORD, SKIP, SOURCE, USER, Failure, SchemaCheck, Sensord, check,  # noqa: E402
                           wsdl_folder)

BRIGHTNESS, DN_MODE, WDR_MODE, WDR_LEVEL = 34, 144, 2368, 2369


def make_client(folder, wsdl, schemas, digest_auth=False):
    import requests
    from zeep import Client, Plugin, Settings
    from zeep.transports import Transport
    from zeep.wsse.username import UsernameToken

    class LocalTransport(Transport):
        # Schemas come from the folder: an import URL names a file of ext/.
        def load(self, url):
            if url.startswith("http://") or url.startswith("https://"):
                url = os.path.join(folder, "ext", url.rstrip("/").split("/")[-1])
            check(os.path.exists(url), "schema %s not in the folder" % url)
            return super().load(url)

    class Recorder(Plugin):
        def ingress(self, envelope, http_headers, operation):
            from lxml import etree
            schemas.validate(etree.tostring(envelope), "zeep %s" % operation.name)
            return envelope, http_headers

    session = requests.Session()
    if digest_auth:
        session.auth = requests.auth.HTTPDigestAuth(USER, PASSWORD)
    transport = LocalTransport(session=session, timeout=20, operation_timeout=20)
    return Client(os.path.join(folder, wsdl), transport=transport, settings=Settings(strict=True),
                  wsse=None if digest_auth else UsernameToken(USER, PASSWORD, use_digest=True),
                  plugins=[Recorder()])


def services(folder, daemon, schemas, digest_auth=False):
    dev = make_client(folder, "ver10/device/wsdl/devicemgmt.wsdl", schemas, digest_auth)
    med = make_client(folder, "ver10/media/wsdl/media.wsdl", schemas, digest_auth)
    img = make_client(folder, "ver20/imaging/wsdl/imaging.wsdl", schemas, digest_auth)
    return (dev.create_service("{%s}DeviceBinding" % NS["tds"], daemon.device_url),
            med.create_service("{%s}MediaBinding" % NS["trt"], daemon.media_url),
            img.create_service("{%s}ImagingBinding" % NS["timg"], daemon.imaging_url))


def journal_has(daemon, text):
    return any(text in line for line in daemon.journal_lines())


def test_camera(folder, sensord, sample, work, schemas):
    from zeep.exceptions import Fault
    daemon = Sensord(sensord, sample, work)
    try:
        device, media, imaging = services(folder, daemon, schemas)
        clock = device.GetSystemDateAndTime()
        utc = clock.UTCDateTime
        device_time = time.mktime((utc.Date.Year, utc.Date.Month, utc.Date.Day, utc.Time.Hour, utc.Time.Minute,
                                   utc.Time.Second, 0, 0, 0)) - time.mktime(time.gmtime(0))
        check(abs(device_time - time.time()) < 120, "the device clock is not the host's UTC clock")
        caps = device.GetCapabilities(Category=["All"])
        check(caps.Imaging.XAddr == daemon.imaging_url, "imaging address %s" % caps.Imaging.XAddr)
        svc = device.GetServices(IncludeCapability=True)
        check({s.Namespace for s in svc} == {NS["tds"], NS["trt"], NS["timg"], NS["tev"]}, "services %s" % svc)
        info = device.GetDeviceInformation()
        check(info.Model == "IPC-B2231" and info.SerialNumber == "B2231A0000017", "device information %s" % info)
        profiles = media.GetProfiles()
        check(len(profiles) == 2 and profiles[0].VideoSourceConfiguration.SourceToken == SOURCE,
              "profiles %s" % profiles)
        check(media.GetProfile(ProfileToken=profiles[1].token).token == profiles[1].token, "GetProfile")
        check(media.GetVideoSources()[0].token == SOURCE, "video sources")

        settings = imaging.GetImagingSettings(VideoSourceToken=SOURCE)
        options = imaging.GetOptions(VideoSourceToken=SOURCE)
        check(settings.Brightness == 50.0, "brightness %s" % settings.Brightness)
        check(options.Brightness.Min == 0 and options.Brightness.Max == 100, "brightness range")
        check(settings.IrCutFilter == "AUTO" and set(options.IrCutFilterModes) == {"ON", "OFF", "AUTO"},
              "IR cut %s of %s" % (settings.IrCutFilter, options.IrCutFilterModes))
        check(abs(settings.Exposure.MaxExposureTime - 1e6 / 60) < 0.01, "max exposure %s" % settings.Exposure.MaxExposureTime)

        imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings={
            "Brightness": 72.4, "IrCutFilter": "OFF", "WideDynamicRange": {"Mode": "ON", "Level": 65}})
        after = imaging.GetImagingSettings(VideoSourceToken=SOURCE)
        check(after.Brightness == 72 and after.IrCutFilter == "OFF" and after.WideDynamicRange.Mode == "ON"
              and after.WideDynamicRange.Level == 65, "read back %s" % after)
        for text in ("ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 72) = 0", "ia_ioctrl(0x90 KEY_DN_MODE, set, 2) = 0",
                     "ia_ioctrl(0x940 KEY_WDR_MODE, set, 1) = 0"):
            check(journal_has(daemon, text), "the journal lacks " + text)
        check(daemon.value(BRIGHTNESS) == 72 and daemon.value(DN_MODE) == 2 and daemon.value(WDR_MODE) == 1,
              "the page's API does not show the new values")

        # One bad field: the standard fault and nothing applied.
        lines = len(daemon.journal_lines())
        try:
            imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings={"Brightness": 10, "Contrast": 101})
            raise Failure("an out-of-range contrast was accepted")
        except Fault as f:
            subcodes = [(s.namespace, s.localname) for s in f.subcodes]
            check(f.code == "env:Sender" and subcodes == [(NS["ter"], "InvalidArgVal"), (NS["ter"], "SettingsInvalid")],
                  "fault %s %s" % (f.code, subcodes))
            check("Contrast" in f.message, "the fault does not name the field: " + f.message)
        sets = [l for l in daemon.journal_lines()[lines:] if ", set," in l]
        check(daemon.value(BRIGHTNESS) == 72 and not sets, "a refused Set changed something: %s" % sets)

        # Schedule has no ONVIF mode: it reads as AUTO and stays on a Set of AUTO.
        imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings={"IrCutFilter": "AUTO"})
        check(daemon.value(DN_MODE) == 0, "AUTO from OFF is the automatic mode")
        moves = imaging.GetMoveOptions(VideoSourceToken=SOURCE)
        check(moves is None or moves.Absolute is None, "a fixed lens offers moves: %s" % moves)
    finally:
        daemon.stop()

    # HTTP digest instead of a WS-Security token.
    os.makedirs(os.path.join(work, "digest"))
    daemon = Sensord(sensord, sample, os.path.join(work, "digest"))
    try:
        device, media, imaging = services(folder, daemon, schemas, digest_auth=True)
        check(device.GetDeviceInformation().Model == "IPC-B2231", "HTTP digest login")
        imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings={"Sharpness": 33})
        check(daemon.value(2321) == 33, "sharpness through HTTP digest")
    finally:
        daemon.stop()


def test_dome_focus(folder, sensord, sample, work, schemas):
    os.makedirs(os.path.join(work, "dome"))
    daemon = Sensord(sensord, sample, os.path.join(work, "dome"), dome=True)
    try:
        _, _, imaging = services(folder, daemon, schemas)
        moves = imaging.GetMoveOptions(VideoSourceToken=SOURCE)
        check(moves.Absolute.Position.Min == 0 and moves.Absolute.Position.Max == 10000, "move options %s" % moves)
        imaging.Move(VideoSourceToken=SOURCE, Focus={"Absolute": {"Position": 2500}})
        status = imaging.GetStatus(VideoSourceToken=SOURCE)
        check(status.FocusStatus20.Position == 2500 and status.FocusStatus20.MoveStatus == "IDLE",
              "status %s" % status)
        check(journal_has(daemon, "ia_ioctrl(0x610 KEY_MF_POSITION, set, 2500) = 0"), "absolute move not sent")
        imaging.Move(VideoSourceToken=SOURCE, Focus={"Relative": {"Distance": -500}})
        check(imaging.GetStatus(VideoSourceToken=SOURCE).FocusStatus20.Position == 2000, "relative move")
        imaging.Move(VideoSourceToken=SOURCE, Focus={"Continuous": {"Speed": 0.5}})
        imaging.Stop(VideoSourceToken=SOURCE)
        status = imaging.GetStatus(VideoSourceToken=SOURCE)
        check(status.FocusStatus20.MoveStatus == "IDLE" and status.FocusStatus20.Position > 2000,
              "continuous move then stop: %s" % status)
        check(journal_has(daemon, "KEY_FOCUS_FAR, set, 1) = 0"), "continuous move sent no focus step")
        # The focus steps left the library in manual focus, which the table
        # does not know: the mode is read from the library, and AUTO reaches it.
        check(imaging.GetImagingSettings(VideoSourceToken=SOURCE).Focus.AutoFocusMode == "MANUAL",
              "the focus mode after focus steps")
        imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings={"Focus": {"AutoFocusMode": "AUTO"}})
        check(imaging.GetImagingSettings(VideoSourceToken=SOURCE).Focus.AutoFocusMode == "AUTO",
              "AUTO focus did not reach the library")
    finally:
        daemon.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--require", action="store_true")
    args = ap.parse_args()
    try:
        import xmlschema  # noqa: F401
        import zeep  # noqa: F401
    except ImportError as e:
        print("skipped: %s (python3-zeep, python3-xmlschema)" % e)
        return 1 if args.require else SKIP
    # The schemas may be missing from a clean clone's surroundings: a skip, not a failure.
    folder, why = wsdl_folder()
    if folder is None:
        print("skipped: " + why)
        return SKIP
    warnings.simplefilter("ignore")
    with tempfile.TemporaryDirectory(prefix="onvif-zeep.") as work:
        schemas = SchemaCheck(folder)
        try:
            test_camera(folder, args.sensord, args.sample, work, schemas)
            test_dome_focus(folder, args.sensord, args.sample, work, schemas)
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
        print("passed; %d answers valid against the ONVIF schemas" % schemas.checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
