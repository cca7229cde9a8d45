#!/usr/bin/python3
"""sensord's ONVIF services from raw SOAP requests: the logins and their
replay cache, the clock clients measure, the faults of bad input, and a
check that GetOptions covers every field GetImagingSettings returns with
the value inside its range. Answers are checked against the official
schemas where SNS_ONVIF_WSDL names them (skipped with the reason
otherwise).

Exit status: 0 passed, 1 failed.
"""

import argparse
import calendar
import os
import subprocess
import sys
import tempfile
import time
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (NS, SOURCE, Failure, SchemaCheck, Sensord, check, envelope, fault_codes,  # noqa: E402
                           post, username_token, wsdl_folder)

DEVICE = 'xmlns="http://www.onvif.org/ver10/device/wsdl"'
IMAGING = 'xmlns="http://www.onvif.org/ver20/imaging/wsdl"'
TT = 'xmlns:tt="http://www.onvif.org/ver10/schema"'
SENDER = (NS["env"], "Sender")


class Client:
    def __init__(self, daemon, schemas):
        self.daemon = daemon
        self.schemas = schemas

    def call(self, url, body, header=None, login=True, headers=None, what=None):
        if header is None:
            header = username_token() if login else ""
        status, h, text = post(url, envelope(body, header), headers)
        if self.schemas is not None and h.get("Content-Type", "").startswith("application/soap+xml"):
            self.schemas.validate(text, what or body[:40])
        return status, h, text

    def imaging(self, body, **kw):
        return self.call(self.daemon.imaging_url, body, **kw)

    def device(self, body, **kw):
        return self.call(self.daemon.device_url, body, **kw)


def expect_fault(answer, status, codes, text=None):
    got_status, headers, body = answer
    check(got_status == status, "status %d, not %d: %s" % (got_status, status, body[:600]))
    got = fault_codes(body)
    check(got[:len(codes)] == codes, "fault codes %s, not %s" % (got, codes))
    if text is not None:
        check(text in body, "the fault does not say '%s': %s" % (text, body[:600]))


def ter(name):
    return (NS["ter"], name)


def test_clock_and_open_operations(c):
    status, _, body = c.device("<GetSystemDateAndTime %s/>" % DEVICE, login=False)
    check(status == 200, "GetSystemDateAndTime without login: %d" % status)
    from lxml import etree
    doc = etree.fromstring(body.encode())
    get = lambda name: int(doc.find(".//tt:UTCDateTime//tt:%s" % name, NS).text)  # noqa: E731
    device = calendar.timegm((get("Year"), get("Month"), get("Day"), get("Hour"), get("Minute"), get("Second")))
    # sensord runs a virtual clock at 3600x: the answer is still the host's UTC.
    check(abs(device - time.time()) < 120, "GetSystemDateAndTime is %d s off the host's UTC clock"
          % (device - time.time()))
    for op in ("<GetCapabilities %s><Category>All</Category></GetCapabilities>" % DEVICE,
               "<GetServices %s><IncludeCapability>true</IncludeCapability></GetServices>" % DEVICE):
        check(c.device(op, login=False)[0] == 200, "%s needs no login" % op[:20])
    expect_fault(c.device("<GetDeviceInformation %s/>" % DEVICE, login=False), 401, [SENDER, ter("NotAuthorized")])
    _, headers, _ = c.device("<GetDeviceInformation %s/>" % DEVICE, login=False)
    check(headers.get("WWW-Authenticate", "").startswith("Digest "), "no HTTP digest challenge")


def test_logins(c):
    op = "<GetDeviceInformation %s/>" % DEVICE
    check(c.device(op)[0] == 200, "a fresh digest login")
    now = time.time()
    stamp = lambda t, fmt: time.strftime(fmt, time.gmtime(t))  # noqa: E731
    # The forms clients send: milliseconds or none, Z or an offset.
    for created in (stamp(now, "%Y-%m-%dT%H:%M:%SZ"), stamp(now, "%Y-%m-%dT%H:%M:%S") + ".123Z",
                    stamp(now, "%Y-%m-%dT%H:%M:%S") + "+00:00", stamp(now + 3600, "%Y-%m-%dT%H:%M:%S") + "+01:00"):
        status, _, body = c.device(op, header=username_token(created=created))
        check(status == 200, "Created %s refused: %s" % (created, body[:400]))
    expect_fault(c.device(op, header=username_token(created=stamp(now - 900, "%Y-%m-%dT%H:%M:%SZ"))), 400,
                 [SENDER, ter("NotAuthorized")], "Created")
    expect_fault(c.device(op, header=username_token(password="wrong")), 400, [SENDER, ter("NotAuthorized")],
                 "wrong user name or password")
    plain = username_token().replace("#PasswordDigest", "#PasswordText")
    expect_fault(c.device(op, header=plain), 400, [SENDER, ter("NotAuthorized")], "digest")


def test_replays(c, daemon):
    """Every form of a captured login used again is refused; libonvif's
    repeats (one nonce and one time for the requests of a millisecond) are
    taken."""
    get = "<GetImagingSettings %s><VideoSourceToken>%s</VideoSourceToken></GetImagingSettings>" % (IMAGING, SOURCE)
    set_op = ("<SetImagingSettings %s %s><VideoSourceToken>%s</VideoSourceToken><ImagingSettings>"
              "<tt:Brightness>%%d</tt:Brightness></ImagingSettings></SetImagingSettings>" % (IMAGING, TT, SOURCE))
    refused = [SENDER, ter("NotAuthorized")]
    # libonvif: two reads, then a change, on one login within a millisecond.
    token = username_token()
    check(c.imaging(get, header=token)[0] == 200, "a read")
    check(c.imaging(get, header=token)[0] == 200, "the same read at once (libonvif)")
    check(c.imaging(set_op % 70, header=token)[0] == 200, "the change after them (libonvif)")
    expect_fault(c.imaging(set_op % 71, header=token), 400, refused, "replay")
    # A captured change sent again, a space appended.
    token = username_token()
    body = envelope(set_op % 72, token)
    check(post(daemon.imaging_url, body)[0] == 200, "a change")
    expect_fault(post(daemon.imaging_url, body + " "), 400, refused, "replay")
    check(daemon.value(34) == 72, "brightness %d after the replays" % daemon.value(34))

    # HTTP digest: the count must rise.
    import hashlib
    import re
    from onvif_harness import PASSWORD, USER
    status, headers, _ = post(daemon.imaging_url, b"")
    check(status == 401 and "WWW-Authenticate" in headers, "no challenge: %d" % status)
    nonce = re.search(r'nonce="([^"]+)"', headers["WWW-Authenticate"]).group(1)

    def digest(nc, cnonce="c0ffee"):
        md5 = lambda t: hashlib.md5(t.encode()).hexdigest()  # noqa: E731
        ha1, ha2 = md5("%s:sensord:%s" % (USER, PASSWORD)), md5("POST:/onvif/imaging_service")
        response = md5("%s:%s:%s:%s:auth:%s" % (ha1, nonce, nc, cnonce, ha2))
        return {"Authorization": 'Digest username="%s", realm="sensord", nonce="%s", uri="/onvif/imaging_service", '
                                 'qop=auth, nc=%s, cnonce="%s", response="%s"' % (USER, nonce, nc, cnonce, response)}
    check(c.imaging(get, login=False, headers=digest("00000001"))[0] == 200, "digest nc 1")
    check(c.imaging(set_op % 73, login=False, headers=digest("00000002"))[0] == 200, "digest nc 2")
    # Refused with a fresh challenge.
    expect_fault(c.imaging(set_op % 74, login=False, headers=digest("00000002")), 401, refused, "replay")
    expect_fault(c.imaging(get, login=False, headers=digest("00000001")), 401, refused, "replay")
    check(daemon.value(34) == 73, "brightness %d after the digest replays" % daemon.value(34))


def test_bad_input(c, daemon):
    get = "<GetImagingSettings %s><VideoSourceToken>%s</VideoSourceToken></GetImagingSettings>" % (IMAGING, SOURCE)
    url = daemon.imaging_url
    expect_fault(post(url, "<s:Envelope xmlns:s='http://www.w3.org/2003/05/soap-envelope'><s:Body>"), 400,
                 [SENDER, ter("WellFormed")], "malformed XML")
    bomb = ('<?xml version="1.0"?><!DOCTYPE e [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
            '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>'
            '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body><x>&d;&d;&d;</x></s:Body>'
            '</s:Envelope>')
    start = time.monotonic()
    expect_fault(post(url, bomb), 400, [SENDER, ter("WellFormed")], "document type declaration")
    check(time.monotonic() - start < 5, "the entity bomb took long")
    external = ('<?xml version="1.0"?><!DOCTYPE e [<!ENTITY x SYSTEM "file:///etc/passwd">]>'
                '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Body>'
                '<GetProfile xmlns="http://www.onvif.org/ver10/media/wsdl"><ProfileToken>&x;</ProfileToken>'
                '</GetProfile></s:Body></s:Envelope>')
    status, _, body = post(daemon.media_url, external)
    check(status == 400 and "root:" not in body, "an external entity was read: %s" % body[:300])
    # An entity without a declaration is not expanded either.
    expect_fault(post(url, envelope(get.replace(SOURCE, "&lt;&amp;&unknown;"))), 400, [SENDER, ter("WellFormed")])

    # A SOAP 1.1 envelope: the 1.1 fault, and the envelope to send instead.
    soap11 = ('<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>%s</s:Body></s:Envelope>'
              % get)
    status, headers, body = post(url, soap11)
    check(status == 500 and soap11_fault(headers, body) == "VersionMismatch", "SOAP 1.1: %d %s" % (status, body[:300]))

    expect_fault(c.imaging("<Fly %s/>" % IMAGING), 500, [(NS["env"], "Receiver"), ter("ActionNotSupported")])
    expect_fault(c.imaging("<GetDeviceInformation %s/>" % DEVICE), 500,
                 [(NS["env"], "Receiver"), ter("ActionNotSupported")], "another address")
    expect_fault(c.imaging(get.replace(SOURCE, "other")), 400, [SENDER, ter("InvalidArgVal"), ter("NoSource")])
    must = ('<x:Route xmlns:x="urn:example" xmlns:s="http://www.w3.org/2003/05/soap-envelope" '
            's:mustUnderstand="true"/>') + username_token()
    expect_fault(c.imaging(get, header=must), 500, [(NS["env"], "MustUnderstand")])

    # Dispatch is on the Body: a wrong action in the content type is not followed.
    status, _, body = c.device("<GetSystemDateAndTime %s/>" % DEVICE, login=False, headers={
        "Content-Type": 'application/soap+xml; charset=utf-8; '
                        'action="http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation"'})
    check(status == 200 and "GetSystemDateAndTimeResponse" in body, "dispatched on the action")

    before = daemon.value(34), daemon.value(2353)
    lines = len(daemon.journal_lines())
    for settings, say in (("<tt:Brightness>abc</tt:Brightness>", "not a number"),
                          ("<tt:Brightness>NaN</tt:Brightness>", "not a number"),
                          ("<tt:Brightness>60</tt:Brightness><tt:Contrast>-1</tt:Contrast>", "Contrast"),
                          ("<tt:Brightness>60</tt:Brightness><tt:Exposure><tt:Mode>AUTO</tt:Mode>"
                           "<tt:MaxExposureTime>9e9</tt:MaxExposureTime></tt:Exposure>", "MaxExposureTime"),
                          ("<tt:IrCutFilter>SOMETIMES</tt:IrCutFilter>", "not a mode"),
                          ("<tt:Brightness>60</tt:Brightness><tt:Exposure><tt:Mode>AUTO</tt:Mode>"
                           "<tt:Iris>1</tt:Iris></tt:Exposure>", "Exposure/Iris is not offered"),
                          ("<tt:Extension><tt:Extension><tt:Extension><tt:Defogging><tt:Mode>ON</tt:Mode>"
                           "<tt:Level>1.5</tt:Level></tt:Defogging></tt:Extension></tt:Extension></tt:Extension>",
                           "0 to 1")):
        set_op = ("<SetImagingSettings %s %s><VideoSourceToken>%s</VideoSourceToken><ImagingSettings>%s"
                  "</ImagingSettings></SetImagingSettings>" % (IMAGING, TT, SOURCE, settings))
        expect_fault(c.imaging(set_op), 400, [SENDER, ter("InvalidArgVal"), ter("SettingsInvalid")], say)
    sets = [line for line in daemon.journal_lines()[lines:] if ", set," in line]
    check((daemon.value(34), daemon.value(2353)) == before and not sets, "refused Sets applied %s" % sets)


SOAP11 = "http://schemas.xmlsoap.org/soap/envelope/"


def soap11_fault(headers, body):
    """The faultcode's name of a SOAP 1.1 fault with the Upgrade header naming SOAP 1.2."""
    from lxml import etree
    check(headers.get("Content-Type", "").startswith("text/xml"), "a 1.1 fault as %s" % headers.get("Content-Type"))
    doc = etree.fromstring(body.encode())
    check(doc.tag == "{%s}Envelope" % SOAP11, "not a SOAP 1.1 envelope: %s" % body[:300])
    upgrade = doc.find("{%s}Header/{%s}Upgrade/{%s}SupportedEnvelope" % (SOAP11, NS["env"], NS["env"]))
    check(upgrade is not None, "no Upgrade header: %s" % body[:300])
    prefix, _, name = upgrade.get("qname").partition(":")
    check(upgrade.nsmap.get(prefix) == NS["env"] and name == "Envelope", "Upgrade names %s" % upgrade.get("qname"))
    code = doc.find("{%s}Body/{%s}Fault/faultcode" % (SOAP11, SOAP11)).text
    check(doc.find("{%s}Body/{%s}Fault/faultstring" % (SOAP11, SOAP11)).text, "no faultstring")
    prefix, _, name = code.partition(":")
    check(doc.nsmap.get(prefix) == SOAP11 or prefix in doc.find("{%s}Body/{%s}Fault" % (SOAP11, SOAP11)).nsmap,
          "faultcode %s" % code)
    return name


def raw(daemon, head, body=b""):
    """A request as bytes on its own connection; (status, headers, body text)."""
    import socket
    with socket.create_connection(("127.0.0.1", daemon.port), timeout=30) as sock:
        sock.sendall(head.encode() + body)
        data = b""
        end = time.monotonic() + 30
        while time.monotonic() < end:
            part = sock.recv(65536)
            if not part:
                break
            data += part
            text_head, sep, rest = data.partition(b"\r\n\r\n")
            length = [int(line.split(b":")[1]) for line in text_head.split(b"\r\n")
                      if line.lower().startswith(b"content-length:")]
            if sep and length and len(rest) >= length[0]:
                break
    text_head, _, rest = data.partition(b"\r\n\r\n")
    lines = text_head.decode("latin-1").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    return int(lines[0].split()[1]), headers, rest.decode("utf-8")


def test_refusals(c, daemon):
    """Every refusal on /onvif/ is a SOAP fault, valid against the
    schemas, with the status of the layer that refused."""
    get = envelope("<GetSystemDateAndTime %s/>" % DEVICE)
    host = "Host: %s\r\n" % daemon.host
    soap = "Content-Type: application/soap+xml; charset=utf-8\r\n"
    path = "/onvif/device_service"
    cases = (
        ("a chunked body with a Content-Length", 400,
         "POST %s HTTP/1.1\r\n%s%sTransfer-Encoding: chunked\r\nContent-Length: 5\r\nConnection: close\r\n\r\n"
         % (path, host, soap), b"0\r\n\r\n", "Content-Length"),
        ("another transfer coding", 400,
         "POST %s HTTP/1.1\r\n%s%sTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" % (path, host, soap), b"",
         "chunked"),
        ("a Host of another server", 403,
         "POST %s HTTP/1.1\r\nHost: evil.example\r\n%sContent-Length: %d\r\nConnection: close\r\n\r\n"
         % (path, soap, len(get)), get.encode(), "does not name this server"),
        ("a foreign Origin", 403,
         "POST %s HTTP/1.1\r\n%s%sOrigin: http://evil.example\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
         % (path, host, soap, len(get)), get.encode(), "other origins"),
        ("no Content-Length", 411, "POST %s HTTP/1.1\r\n%s%sConnection: close\r\n\r\n" % (path, host, soap), b"",
         "Content-Length"),
        ("a body over 64 KiB", 413,
         "POST %s HTTP/1.1\r\n%s%sContent-Length: %d\r\nConnection: close\r\n\r\n" % (path, host, soap, 65 * 1024),
         b"", "64 KiB"),
        ("text/plain", 415,
         "POST %s HTTP/1.1\r\n%sContent-Type: text/plain\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
         % (path, host, len(get)), get.encode(), "application/soap+xml"),
        ("a compressed body", 415,
         "POST %s HTTP/1.1\r\n%s%sContent-Encoding: gzip\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
         % (path, host, soap, len(get)), get.encode(), "compressed"),
        ("no such service", 404,
         "POST /onvif/ptz_service HTTP/1.1\r\n%s%sContent-Length: %d\r\nConnection: close\r\n\r\n"
         % (host, soap, len(get)), get.encode(), "no such ONVIF service"),
        ("a GET", 404, "GET %s HTTP/1.1\r\n%sConnection: close\r\n\r\n" % (path, host), b"", "no such ONVIF service"),
    )
    for what, status, head, body, says in cases:
        got, headers, text = raw(daemon, head, body)
        check(got == status, "%s: %d, not %d: %s" % (what, got, status, text[:300]))
        check(headers.get("Content-Type", "").startswith("application/soap+xml"),
              "%s: answered %s: %s" % (what, headers.get("Content-Type"), text[:300]))
        check(fault_codes(text)[0] == SENDER and says in text, "%s: %s" % (what, text[:400]))
        if c.schemas is not None:
            c.schemas.validate(text, what)
    # A SOAP 1.1 sender's type: the 1.1 fault, told to send SOAP 1.2.
    got, headers, text = raw(daemon, "POST %s HTTP/1.1\r\n%sContent-Type: text/xml; charset=utf-8\r\n"
                             "Content-Length: %d\r\nConnection: close\r\n\r\n" % (path, host, len(get)), get.encode())
    check(got == 415 and soap11_fault(headers, text) == "VersionMismatch", "text/xml: %d %s" % (got, text[:300]))
    # Media types without case.
    status, _, body = post(daemon.device_url, get, {"Content-Type": "APPLICATION/SOAP+XML; Charset=UTF-8"})
    check(status == 200 and "GetSystemDateAndTimeResponse" in body, "APPLICATION/SOAP+XML: %d" % status)
    # Whatever bytes a request holds, the fault is valid UTF-8.
    for junk in (b"\xff\xfe<x", b"<s:Envelope xmlns:s='\xc3\x28'><s:Body><a\xed\xa0\x80/></s:Body></s:Envelope>",
                 b"<?xml version='1.0' encoding='latin-1'?><\xe9/>", b"<a>\x00</a>"):
        status, headers, raw_body = post_bytes(daemon.device_url, junk)
        check(status in (400, 500), "junk %r: %d" % (junk, status))
        try:
            text = raw_body.decode("utf-8")
        except UnicodeDecodeError as e:
            raise Failure("the fault for %r is not UTF-8: %s %r" % (junk, e, raw_body[:300]))
        if c.schemas is not None:
            c.schemas.validate(text, "junk %r" % junk)
    # Every service's GetServiceCapabilities needs no login.
    for url, ns in ((daemon.device_url, DEVICE), (daemon.media_url, 'xmlns="http://www.onvif.org/ver10/media/wsdl"'),
                    (daemon.imaging_url, IMAGING)):
        status, _, body = c.call(url, "<GetServiceCapabilities %s/>" % ns, login=False)
        check(status == 200 and "GetServiceCapabilitiesResponse" in body, "%s without login: %d" % (url, status))


def post_bytes(url, body):
    import urllib.error
    import urllib.request
    req = urllib.request.Request(url, data=body, method="POST",
                                 headers={"Content-Type": "application/soap+xml; charset=utf-8"})
    try:
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read()


def test_hosts(daemon):
    op = envelope("<GetSystemDateAndTime %s/>" % DEVICE)
    status, _, body = post(daemon.device_url, op, {"Host": "127.0.0.1"})
    check(status == 200, "a Host without its port (as libonvif sends it) was refused: %d" % status)
    for host in ("evil.example", "evil.example:%d" % daemon.port, "127.0.0.1:1"):
        status, _, _ = post(daemon.device_url, op, {"Host": host})
        check(status == 403, "Host %s was taken: %d" % (host, status))


def test_users(sensord, sample, work):
    # A users file others can read is refused at the start.
    path = os.path.join(work, "open-users")
    with open(path, "w") as f:
        f.write("op:secret\n")
    os.chmod(path, 0o644)
    r = subprocess.run([sensord, "-q", "--root", os.path.join(work, "x"), "--sample", sample, "--listen",
                        "127.0.0.1:0", "--onvif-users", path], capture_output=True, text=True, timeout=60)
    check(r.returncode != 0 and "readable by its owner only" in r.stderr, "a readable users file: %s" % r.stderr)
    # Without users only the operations without login are answered.
    os.makedirs(os.path.join(work, "nousers"))
    daemon = Sensord(sensord, sample, os.path.join(work, "nousers"), users=False)
    try:
        check(post(daemon.device_url, envelope("<GetSystemDateAndTime %s/>" % DEVICE))[0] == 200, "no users: clock")
        expect_fault(post(daemon.device_url, envelope("<GetDeviceInformation %s/>" % DEVICE, username_token())), 400,
                     [SENDER, ter("NotAuthorized")], "no ONVIF user")
    finally:
        daemon.stop()


def leaves(node, prefix=""):
    out = []
    for child in node:
        path = prefix + child.tag.split("}")[1]
        if len(child):
            out += leaves(child, path + "/")
        else:
            out.append((path, child.text))
    return out


# A settings field's place among the options where the names differ.
OPTION_NAMES = {"IrCutFilter": "IrCutFilterModes", "WhiteBalance/CrGain": "WhiteBalance/YrGain",
                "WhiteBalance/CbGain": "WhiteBalance/YbGain", "Focus/AutoFocusMode": "Focus/AutoFocusModes",
                "Extension/Extension/Extension/Defogging/Mode": "Extension/Extension/Extension/DefoggingOptions/Mode",
                "Extension/Extension/Extension/Defogging/Level":
                    "Extension/Extension/Extension/DefoggingOptions/Level"}


def test_options_cover_settings(c, wdr):
    from lxml import etree
    src = "<VideoSourceToken>%s</VideoSourceToken>" % SOURCE
    settings = etree.fromstring(c.imaging("<GetImagingSettings %s>%s</GetImagingSettings>" % (IMAGING, src))[2]
                                .encode()).find(".//timg:ImagingSettings", NS)
    options = etree.fromstring(c.imaging("<GetOptions %s>%s</GetOptions>" % (IMAGING, src))[2]
                               .encode()).find(".//timg:ImagingOptions", NS)
    offered = {}
    for path, text in leaves(options):
        offered.setdefault(path, []).append(text)
    fields = leaves(settings)
    check(len(fields) >= 15, "only %d settings fields" % len(fields))
    check(any(p.startswith("WideDynamicRange") for p, _ in fields) == wdr, "WDR offered: %s" % (not wdr))
    for path, text in fields:
        where = OPTION_NAMES.get(path, path)
        if where in offered:  # a list of modes
            if where.endswith("DefoggingOptions/Level"):
                check(offered[where] == ["true"], "defogging level not offered")
                continue
            check(text in offered[where], "%s = %s is not among %s" % (path, text, offered[where]))
            continue
        lo, hi = offered.get(where + "/Min"), offered.get(where + "/Max")
        check(lo and hi, "GetOptions has no range for %s" % path)
        check(float(lo[0]) <= float(text) <= float(hi[0]), "%s = %s outside %s to %s" % (path, text, lo[0], hi[0]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--only", help="one part of the camera's tests: clock, logins, replays, refusals, bad-input, hosts")
    args = ap.parse_args()
    warnings.simplefilter("ignore")
    folder, why = wsdl_folder()
    schemas = None
    if folder is None:
        print("schema checks skipped: " + why)
    else:
        schemas = SchemaCheck(folder)
    with tempfile.TemporaryDirectory(prefix="onvif-soap.") as work:
        try:
            for name, dome, extra in (("camera", False, ["--time", "03:00", "--speed", "3600"]),
                                      ("dome", True, []), ("fps60", False, ["--fps", "25,60"])):
                os.makedirs(os.path.join(work, name))
                daemon = Sensord(args.sensord, args.sample, os.path.join(work, name), dome=dome, extra=extra)
                try:
                    c = Client(daemon, schemas)
                    if name == "camera":
                        for part, test in (("clock", lambda: test_clock_and_open_operations(c)),
                                           ("logins", lambda: test_logins(c)),
                                           ("replays", lambda: test_replays(c, daemon)),
                                           ("refusals", lambda: test_refusals(c, daemon)),
                                           ("bad-input", lambda: test_bad_input(c, daemon)),
                                           ("hosts", lambda: test_hosts(daemon))):
                            if args.only in (None, part):
                                test()
                    if args.only is None:
                        test_options_cover_settings(c, wdr=name != "fps60")
                finally:
                    daemon.stop()
            if args.only is None:
                test_users(args.sensord, args.sample, work)
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
    print("passed" + ("; %d answers valid against the ONVIF schemas" % schemas.checked if schemas else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
