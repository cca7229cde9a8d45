#!/usr/bin/python3
"""sensord's WS-Discovery, only inside a network namespace that this test
makes and removes (loopback with a multicast route), never on the host's
network: Hello at the start and Bye at the stop, libonvif's onvif-util and
npm's onvif find the camera and reach its device service, a Resolve of its
endpoint is answered, and malformed, repeated and flooding probes get no
amplification. Every message is checked against the WS-Discovery schema.

Exit status: 0 passed, 1 failed, 77 skipped (not root or no ip command; a
client or the schemas missing only without --require).
"""

import argparse
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (PASSWORD, SKIP, USER, Failure, Sensord, SchemaCheck, check,  # noqa: E402
                           envelope, npm_onvif, post, wsdl_folder)

HERE = os.path.dirname(os.path.abspath(__file__))
GROUP = ("239.255.255.250", 3702)
WSA = "http://schemas.xmlsoap.org/ws/2004/08/addressing"
WSD = "http://schemas.xmlsoap.org/ws/2005/04/discovery"
ENV = "http://www.w3.org/2003/05/soap-envelope"
MAX_ANSWER = 1472
RATE = 10  # answers a second, after a burst of as many


def probe(types="dn:NetworkVideoTransmitter", scopes=None, message_id=None, extra_header="", envelope_ns=ENV,
          types_attrs="", scopes_attrs=""):
    message_id = message_id or "urn:uuid:%s" % uuid.uuid4()
    scope_xml = "" if scopes is None else "<d:Scopes%s>%s</d:Scopes>" % (scopes_attrs, scopes)
    type_xml = "" if types is None else "<d:Types%s>%s</d:Types>" % (types_attrs, types)
    return ('<s:Envelope xmlns:s="%s" xmlns:a="%s" xmlns:d="%s" xmlns:dn="http://www.onvif.org/ver10/network/wsdl">'
            '<s:Header><a:MessageID>%s</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>'
            '<a:Action>%s/Probe</a:Action>%s</s:Header><s:Body><d:Probe>%s%s</d:Probe></s:Body></s:Envelope>'
            % (envelope_ns, WSA, WSD, message_id, WSD, extra_header, type_xml, scope_xml)).encode()


def resolve(address):
    return ('<s:Envelope xmlns:s="%s" xmlns:a="%s" xmlns:d="%s"><s:Header><a:MessageID>urn:uuid:%s</a:MessageID>'
            '<a:Action>%s/Resolve</a:Action></s:Header><s:Body><d:Resolve><a:EndpointReference><a:Address>%s'
            '</a:Address></a:EndpointReference></d:Resolve></s:Body></s:Envelope>'
            % (ENV, WSA, WSD, uuid.uuid4(), WSD, address)).encode()


class Client:
    """A unicast socket that sends to the group and counts what comes back."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sent = 0

    def send(self, data):
        self.sent += len(data)
        self.sock.sendto(data, GROUP)

    def answers(self, wait_s):
        out = []
        end = time.monotonic() + wait_s
        while True:
            left = end - time.monotonic()
            if left <= 0:
                return out
            self.sock.settimeout(left)
            try:
                out.append(self.sock.recvfrom(65536)[0])
            except socket.timeout:
                return out


class Announcements:
    """A member of the group that keeps every Hello and Bye it hears."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(GROUP)
        self.sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                             struct.pack("4s4s", socket.inet_aton(GROUP[0]), socket.inet_aton("127.0.0.1")))
        self.sock.settimeout(0.2)
        self.heard = []
        self.done = False
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.done:
            try:
                self.heard.append(self.sock.recvfrom(65536)[0])
            except socket.timeout:
                pass

    def first(self, body, wait_s=10):
        end = time.monotonic() + wait_s
        while time.monotonic() < end:
            for m in list(self.heard):
                if ("<d:%s>" % body).encode() in m:
                    return m
            time.sleep(0.05)
        raise Failure("no %s heard within %d s" % (body, wait_s))


class DiscoverySchema:
    """The envelope against SOAP 1.2's schema, its Body and AppSequence
    against WS-Discovery's, through the ONVIF bundle's local copies."""

    def __init__(self, folder):
        import xmlschema
        from lxml import etree
        self.etree = etree
        ext = os.path.join(folder, "ext")
        self.envelope = SchemaCheck(folder).envelope
        self.discovery = xmlschema.XMLSchema(os.path.join(ext, "ws-discovery.xsd"),
                                             locations={WSA: os.path.join(ext, "addressing")}, allow="local")

    def validate(self, raw, what):
        doc = self.etree.fromstring(raw)
        errors = [str(e).splitlines()[0] for e in self.envelope.iter_errors(doc)][:3]
        parts = list(doc.find("{%s}Body" % ENV)) + doc.findall("{%s}Header/{%s}AppSequence" % (ENV, WSD))
        for part in parts:
            errors += [str(e).splitlines()[0]
                       for e in self.discovery.iter_errors(self.etree.tostring(part).decode())][:3]
        check(not errors, "%s: not valid against the WS-Discovery schema: %s\n%s" % (what, errors, raw[:1500]))


def text_of(raw, path):
    from lxml import etree
    node = etree.fromstring(raw).find(path, {"env": ENV, "a": WSA, "d": WSD})
    return None if node is None else (node.text or "").strip()


def check_clients(args, daemon, endpoint):
    util = shutil.which("onvif-util")
    if util is None:
        check(not args.require, "onvif-util is missing (Debian's onvif-tools)")
        print("onvif-util: skipped, not installed")
    else:
        r = subprocess.run([util, "-a"], capture_output=True, text=True, timeout=60)
        print("onvif-util -a:\n" + r.stdout.strip())
        check("Found 1 camera" in r.stdout and "127.0.0.1 (sensord " in r.stdout, "onvif-util found: %r" % r.stdout)
    node, modules = npm_onvif()
    if node is None:
        check(not args.require, modules)
        print("npm onvif: skipped, " + modules)
        return
    r = subprocess.run([node, os.path.join(HERE, "npm_discovery.js"), modules, USER, PASSWORD],
                       capture_output=True, text=True, timeout=60)
    check(r.returncode == 0, "npm discovery failed (%d): %s" % (r.returncode, r.stderr[-1500:]))
    seen = json.loads(r.stdout.strip().splitlines()[-1])
    print("npm onvif Discovery.probe: %s" % seen)
    found = [(c["hostname"], int(c["port"]), c["path"]) for c in seen["found"]]
    check(found == [("127.0.0.1", daemon.port, "/onvif/device_service")], "npm found %s" % seen["found"])
    check(seen.get("model") == "IPC-B2231" and seen.get("profiles", 0) >= 1, "npm reached %s" % seen)


def check_refusals(client, schema):
    """Nothing answers what is not a matching Probe of ours; then a good
    one still is, so no refusal spent the answers' budget."""
    bad = {
        "not XML": b"\x00\xffnot xml at all <",
        "a document type declaration": b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "b">]>' + probe(),
        "SOAP 1.1": probe(envelope_ns="http://schemas.xmlsoap.org/soap/envelope/"),
        "no MessageID": probe().replace(b"<a:MessageID>", b"<a:Other>").replace(b"</a:MessageID>", b"</a:Other>"),
        "an unknown header that must be understood":
            probe(extra_header='<x:H xmlns:x="urn:x" s:mustUnderstand="true"/>'),
        "another type": probe(types="p:Printer", types_attrs=' xmlns:p="urn:printers"'),
        "an undeclared prefix": probe(types="zz:NetworkVideoTransmitter"),
        "scopes the camera lacks": probe(scopes="onvif://www.onvif.org/location/elsewhere"),
        "a scope prefix that is not a whole segment": probe(scopes="onvif://www.onvif.org/na"),
        "a matching rule not offered":
            probe(scopes="onvif://www.onvif.org/name", scopes_attrs=' MatchBy="urn:rule:regex"'),
        "a Resolve of another endpoint": resolve("urn:uuid:00000000-0000-0000-0000-000000000000"),
        "an oversized datagram": probe(extra_header="<x:Pad xmlns:x='urn:x'>%s</x:Pad>" % ("p" * 20000)),
    }
    for what, data in bad.items():
        client.send(data)
        got = client.answers(0.3)
        check(not got, "%s was answered: %s" % (what, got[:1]))
    # Matching forms: no type, the device type, a scope prefix, exact scopes.
    good = {
        "no type": probe(types=None),
        "the device type under another prefix":
            probe(types="x:Device", types_attrs=' xmlns:x="http://www.onvif.org/ver10/device/wsdl"'),
        "both types": probe(types="dn:NetworkVideoTransmitter x:Device",
                            types_attrs=' xmlns:x="http://www.onvif.org/ver10/device/wsdl"'),
        "scope prefixes, scheme and authority in capitals":
            probe(scopes="onvif://www.onvif.org/name ONVIF://WWW.ONVIF.ORG/type/video_encoder"),
        "an exact scope": probe(scopes="onvif://www.onvif.org/name/sensord",
                                scopes_attrs=' MatchBy="http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0"'),
    }
    for what, data in good.items():
        client.send(data)
        got = client.answers(2)
        check(len(got) == 1, "a probe with %s got %d answers" % (what, len(got)))
        schema.validate(got[0], "ProbeMatches")
        check(text_of(got[0], "env:Header/a:RelatesTo") == text_of(data, "{%s}Header/{%s}MessageID" % (ENV, WSA)),
              "RelatesTo does not name the probe")


def check_amplification(client):
    time.sleep(1.2)  # the budget back to its full burst
    same = probe()
    for _ in range(50):
        client.send(same)
    got = client.answers(1)
    check(len(got) == 1, "one probe sent 50 times got %d answers" % len(got))

    time.sleep(1.2)
    sent_before = client.sent
    start = time.monotonic()
    for _ in range(300):
        client.send(probe())
    flood_s = time.monotonic() - start
    got = client.answers(1.5)
    elapsed = time.monotonic() - start
    out = sum(len(g) for g in got)
    bound = RATE + RATE * elapsed + 1
    print("flood: 300 probes (%d bytes) in %.2f s, %d answers (%d bytes) in %.2f s; bound %d"
          % (client.sent - sent_before, flood_s, len(got), out, elapsed, bound))
    check(1 <= len(got) <= bound, "300 probes got %d answers, past %d" % (len(got), bound))
    check(all(len(g) <= MAX_ANSWER for g in got), "an answer larger than %d bytes" % MAX_ANSWER)
    check(out < client.sent - sent_before, "the answers outweigh the probes")


def inside(args):
    folder, why = wsdl_folder()
    if folder is None:
        check(not args.require, why)
        print("skipped: " + why)
        return SKIP
    schema = DiscoverySchema(folder)
    with tempfile.TemporaryDirectory(prefix="onvif-discovery.") as work:
        listener = Announcements()
        daemon = Sensord(args.sensord, args.sample, work, extra=["--discovery"])
        try:
            hello = listener.first("Hello")
            schema.validate(hello, "Hello")
            endpoint = text_of(hello, "env:Body/d:Hello/a:EndpointReference/a:Address")
            check(endpoint and endpoint.startswith("urn:uuid:"), "Hello's endpoint %r" % endpoint)
            check(text_of(hello, "env:Body/d:Hello/d:XAddrs") == daemon.device_url, "Hello's XAddrs")
            scopes = text_of(hello, "env:Body/d:Hello/d:Scopes").split()
            for s in ("type/Network_Video_Transmitter", "Profile/Streaming", "name/sensord", "hardware/IPC-B2231",
                      "location/"):
                check(any(x.startswith("onvif://www.onvif.org/" + s) for x in scopes), "no %s scope" % s)

            status, _, answer = post(daemon.device_url, envelope(
                '<GetServiceCapabilities xmlns="http://www.onvif.org/ver10/device/wsdl"/>'))
            check(status == 200 and 'DiscoveryResolve="true"' in answer and 'DiscoveryBye="true"' in answer and
                  'DiscoveryNotSupported="false"' in answer, "the device service denies discovery: %s" % answer)

            client = Client()
            check_refusals(client, schema)
            client.send(resolve(endpoint))
            got = client.answers(2)
            check(len(got) == 1, "a Resolve of the endpoint got %d answers" % len(got))
            schema.validate(got[0], "ResolveMatches")
            check(text_of(got[0], "env:Body/d:ResolveMatches/d:ResolveMatch/d:XAddrs") == daemon.device_url,
                  "ResolveMatch's XAddrs")
            check_clients(args, daemon, endpoint)
            check_amplification(client)
        finally:
            daemon.stop()
        bye = listener.first("Bye")
        schema.validate(bye, "Bye")
        check(text_of(bye, "env:Body/d:Bye/a:EndpointReference/a:Address") == endpoint, "Bye's endpoint")
        listener.done = True

        # The same device (its serial number) has the same endpoint at its
        # next start.
        listener = Announcements()
        os.makedirs(os.path.join(work, "again"))
        again = Sensord(args.sensord, args.sample, os.path.join(work, "again"), extra=["--discovery"])
        try:
            check(text_of(listener.first("Hello"), "env:Body/d:Hello/a:EndpointReference/a:Address") == endpoint,
                  "the endpoint changed between starts")
        finally:
            again.stop()
            listener.done = True
    print("discovery: Hello, Bye, probes, resolve and the clients as expected")
    return 0


def outside(args):
    ip = shutil.which("ip")
    if os.geteuid() != 0 or ip is None:
        # Whatever --require says: a namespace is root's to make.
        print("skipped: needs root and iproute2 to make a network namespace of its own")
        return SKIP
    name = "sns-disco-%d" % os.getpid()
    subprocess.run([ip, "netns", "add", name], check=True)
    try:
        for cmd in (["link", "set", "lo", "up"], ["link", "set", "lo", "multicast", "on"],
                    ["route", "add", "224.0.0.0/4", "dev", "lo", "src", "127.0.0.1"]):
            subprocess.run([ip, "-n", name] + cmd, check=True)
        argv = [sys.executable, os.path.abspath(__file__), "--inside", "--sensord", args.sensord, "--sample",
                args.sample] + (["--require"] if args.require else [])
        return subprocess.run([ip, "netns", "exec", name] + argv, timeout=300).returncode
    finally:
        subprocess.run([ip, "netns", "del", name])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--require", action="store_true")
    ap.add_argument("--inside", action="store_true")
    args = ap.parse_args()
    try:
        return inside(args) if args.inside else outside(args)
    except Failure as e:
        print("FAILED: %s" % e)
        return 1


if __name__ == "__main__":
    sys.exit(main())
