#!/usr/bin/python3
"""sensord's ONVIF Media streams through zeep in strict mode on the
official WSDLs: the profiles carry the encoder and source configurations
the stream really has; GetStreamUri hands out the RTSP stream, which
Debian's ffprobe reads and ffmpeg decodes with the ONVIF login, and a
brightness raised through the imaging service raises the decoded frames'
mean luma; GetSnapshotUri hands out a JPEG; unknown tokens and setups get
the standard faults. Every answer zeep receives is checked against the
official schemas.

Exit status: 0 passed, 1 failed, 77 skipped (no schemas; or no zeep or no
ffmpeg, only without --require).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.request
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (NS, PASSWORD, SKIP, SOURCE, USER, Failure, SchemaCheck, Sensord, check,  # noqa: E402
                           wait_for, wsdl_folder)
from zeep_client_test import services  # noqa: E402

WIDTH, HEIGHT = 640, 360


def with_login(uri):
    return uri.replace("rtsp://", "rtsp://%s:%s@" % (USER, PASSWORD), 1)


def mean_luma(uri, frames=5):
    """The mean luma of the last of a few frames ffmpeg decodes."""
    r = subprocess.run(["timeout", "60", "ffmpeg", "-v", "error", "-rtsp_transport", "tcp", "-i", with_login(uri),
                        "-frames:v", str(frames), "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    check(r.returncode == 0, "ffmpeg decodes the stream: %s" % r.stderr.decode(errors="replace"))
    size = WIDTH * HEIGHT
    check(len(r.stdout) >= size * frames, "ffmpeg gave %d bytes for %d frames" % (len(r.stdout), frames))
    last = r.stdout[size * (frames - 1):size * frames]
    return sum(last) / size


def fault_of(call):
    from zeep.exceptions import Fault
    try:
        call()
    except Fault as f:
        return [s.localname for s in f.subcodes]
    raise Failure("no fault")


def test_media(folder, sensord, sample, work, schemas):
    daemon = Sensord(sensord, sample, work)
    try:
        _, media, imaging = services(folder, daemon, schemas)
        setup = {"Stream": "RTP-Unicast", "Transport": {"Protocol": "RTSP"}}

        def served():
            # The stream starts once the HTTP side serves.
            try:
                return media.GetStreamUri(StreamSetup=setup, ProfileToken="profile_0")
            except Exception:
                return None
        wait_for("the RTSP stream", served)
        profiles = media.GetProfiles()
        check(len(profiles) >= 1, "profiles %s" % profiles)
        for p in profiles:
            enc = p.VideoEncoderConfiguration
            check(enc.Encoding == "H264" and enc.Resolution.Width == WIDTH and enc.Resolution.Height == HEIGHT
                  and enc.RateControl.FrameRateLimit == 25 and enc.H264.H264Profile == "Baseline",
                  "profile %s's encoder is the stream's: %s" % (p.token, enc))
            check(p.VideoSourceConfiguration.SourceToken == SOURCE, "profile %s's source" % p.token)
        token = profiles[0].token
        caps = media.GetServiceCapabilities()
        check(caps.SnapshotUri is True and caps.StreamingCapabilities.RTP_RTSP_TCP is True
              and caps.StreamingCapabilities.NoRTSPStreaming is False, "media capabilities %s" % caps)

        uri = media.GetStreamUri(StreamSetup=setup, ProfileToken=token)
        check(uri.Uri.startswith("rtsp://127.0.0.1:") and uri.Uri.endswith("/live"), "stream URI %s" % uri.Uri)
        check(uri.InvalidAfterConnect is False and uri.InvalidAfterReboot is False, "URI lifetime %s" % uri)
        r = subprocess.run(["timeout", "60", "ffprobe", "-v", "error", "-rtsp_transport", "tcp", "-show_streams",
                            "-of", "json", with_login(uri.Uri)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(r.returncode == 0, "ffprobe opens %s: %s" % (uri.Uri, r.stderr.decode(errors="replace")))
        streams = json.loads(r.stdout)["streams"]
        check(len(streams) == 1 and streams[0]["codec_name"] == "h264" and streams[0]["width"] == WIDTH
              and streams[0]["height"] == HEIGHT and streams[0]["r_frame_rate"] == "25/1", "ffprobe: %s" % streams)

        before = mean_luma(uri.Uri)
        imaging.SetImagingSettings(VideoSourceToken=SOURCE, ImagingSettings={"Brightness": 90})
        after = mean_luma(uri.Uri)
        check(after > before + 20, "brightness 90 through ONVIF: mean luma %.1f then %.1f" % (before, after))

        snap = media.GetSnapshotUri(ProfileToken=token)
        check(snap.Uri == "http://%s/api/snapshot.jpg" % daemon.host, "snapshot URI %s" % snap.Uri)
        with urllib.request.urlopen(snap.Uri, timeout=30) as res:
            jpeg = res.read()
            check(res.headers.get("Content-Type") == "image/jpeg", "snapshot type %s" % res.headers.get("Content-Type"))
        path = os.path.join(work, "snapshot.jpg")
        with open(path, "wb") as f:
            f.write(jpeg)
        r = subprocess.run(["ffprobe", "-v", "error", "-show_streams", "-of", "json", path], stdout=subprocess.PIPE)
        s = json.loads(r.stdout)["streams"][0]
        check(s["codec_name"] == "mjpeg" and s["width"] == 1280 and s["height"] == 720, "the snapshot: %s" % s)

        encoders = media.GetVideoEncoderConfigurations()
        check([e.token for e in encoders] == [p.VideoEncoderConfiguration.token for p in profiles],
              "one encoder configuration per profile: %s" % encoders)
        one = media.GetVideoEncoderConfiguration(ConfigurationToken=encoders[0].token)
        check(one.token == encoders[0].token and one.Resolution.Width == WIDTH, "GetVideoEncoderConfiguration")
        options = media.GetVideoEncoderConfigurationOptions(ConfigurationToken=encoders[0].token)
        sizes = [(r.Width, r.Height) for r in options.H264.ResolutionsAvailable]
        check(sizes == [(WIDTH, HEIGHT)] and options.H264.FrameRateRange.Min == 25
              and options.H264.FrameRateRange.Max == 25 and options.H264.H264ProfilesSupported == ["Baseline"],
              "encoder options are what the stream does: %s" % options)
        sources = media.GetVideoSourceConfigurations()
        check(len(sources) == 1 and sources[0].SourceToken == SOURCE, "video source configurations %s" % sources)
        check(media.GetVideoSourceConfiguration(ConfigurationToken=sources[0].token).token == sources[0].token,
              "GetVideoSourceConfiguration")

        check(fault_of(lambda: media.GetStreamUri(StreamSetup={"Stream": "RTP-Unicast",
                                                               "Transport": {"Protocol": "RTSP"}},
                                                  ProfileToken="nothing")) == ["InvalidArgVal", "NoProfile"],
              "an unknown profile")
        check(fault_of(lambda: media.GetStreamUri(StreamSetup={"Stream": "RTP-Multicast",
                                                               "Transport": {"Protocol": "UDP"}},
                                                  ProfileToken=token)) == ["InvalidArgVal", "InvalidStreamSetup"],
              "multicast is not served")
        check(fault_of(lambda: media.GetVideoEncoderConfiguration(ConfigurationToken="nothing"))
              == ["InvalidArgVal", "NoConfig"], "an unknown encoder configuration")
        check(fault_of(lambda: media.GetVideoSourceConfiguration(ConfigurationToken="nothing"))
              == ["InvalidArgVal", "NoConfig"], "an unknown source configuration")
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
    if not shutil.which("ffmpeg") or not shutil.which("ffprobe"):
        print("skipped: no ffmpeg (Debian's ffmpeg)")
        return 1 if args.require else SKIP
    folder, why = wsdl_folder()
    if folder is None:
        print("skipped: " + why)
        return SKIP
    warnings.simplefilter("ignore")
    with tempfile.TemporaryDirectory(prefix="onvif-media.") as work:
        schemas = SchemaCheck(folder)
        try:
            test_media(folder, args.sensord, args.sample, work, schemas)
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
        print("passed; %d answers valid against the ONVIF schemas" % schemas.checked)
    return 0


if __name__ == "__main__":
    sys.exit(main())
