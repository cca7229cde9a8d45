"""Shared by the ONVIF client tests: a sensord with ONVIF users on a fresh
copy of the sample device, its journal, raw SOAP requests and the check of
answers against the official schemas.

The schemas are found through SNS_ONVIF_WSDL (default: ../shared/onvif-wsdl
beside the repository); where the folder is absent, what needs it skips.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

SKIP = 77
WAIT_S = 30
USER = "operator"
PASSWORD = "s3cret-Pass:word"
SOURCE = "video_source_0"
MACHINE_INFO = "mnt/mtd/code/factory_setting/machineinfo.ini"
REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))

NS = {
    "env": "http://www.w3.org/2003/05/soap-envelope",
    "tds": "http://www.onvif.org/ver10/device/wsdl",
    "trt": "http://www.onvif.org/ver10/media/wsdl",
    "timg": "http://www.onvif.org/ver20/imaging/wsdl",
    "tt": "http://www.onvif.org/ver10/schema",
    "ter": "http://www.onvif.org/ver10/error",
    "tev": "http://www.onvif.org/ver10/events/wsdl",
    "wsnt": "http://docs.oasis-open.org/wsn/b-2",
}


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wsdl_folder():
    """The official schemas' folder, or None with the reason."""
    folder = os.environ.get("SNS_ONVIF_WSDL") or os.path.join(REPO, "..", "shared", "onvif-wsdl")
    folder = os.path.abspath(folder)
    if not os.path.isfile(os.path.join(folder, "ver10", "schema", "onvif.xsd")):
        return None, "no ONVIF schemas at %s (set SNS_ONVIF_WSDL)" % folder
    return folder, ""


def npm_onvif():
    """(node, the node_modules folder holding npm's onvif), or (None, the
    reason) where either is missing. The package comes from SNS_ONVIF_NPM
    (default build/onvif-npm), where the test set-up installs it."""
    import shutil
    node = shutil.which("node") or shutil.which("nodejs")
    modules = os.path.join(os.path.abspath(os.environ.get("SNS_ONVIF_NPM") or os.path.join(REPO, "build", "onvif-npm")),
                           "node_modules")
    if node is None:
        return None, "no node"
    if not os.path.isdir(os.path.join(modules, "onvif")):
        return None, "npm's onvif is not installed in " + modules
    return node, modules


def run_with_schemas(args, prefix, run):
    """The frame of a zeep test: skips without zeep (a failure with
    --require) or the official schemas, runs run(folder, work, schemas) in
    a temporary folder, and gives the exit status."""
    import warnings
    try:
        import xmlschema  # noqa: F401
        import zeep  # noqa: F401
    except ImportError as e:
        print("skipped: %s (python3-zeep, python3-xmlschema)" % e)
        return 1 if args.require else SKIP
    folder, why = wsdl_folder()
    if folder is None:
        print("skipped: " + why)
        return SKIP
    warnings.simplefilter("ignore")
    with tempfile.TemporaryDirectory(prefix=prefix) as work:
        try:
            schemas = SchemaCheck(folder)
            run(folder, work, schemas)
        except Failure as e:
            print("FAILED: %s" % e)
            return 1
        print("passed; %d answers valid against the ONVIF schemas" % schemas.checked)
    return 0


def wait_for(what, probe, timeout=WAIT_S):
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


class Sensord:
    """sensord on a fresh copy of the sample device, ONVIF users from a file."""

    def __init__(self, binary, sample, workdir, dome=False, extra=(), users=True):
        self.root = os.path.join(workdir, "device-dome" if dome else "device")
        shutil.copytree(sample, self.root)
        if dome:
            path = os.path.join(self.root, MACHINE_INFO)
            with open(path) as f:
                text = f.read()
            with open(path, "w") as f:
                f.write(re.sub(r"deviceType=\d+", "deviceType=4", text))
        self.journal = os.path.join(workdir, "journal-dome.log" if dome else "journal.log")
        self.args = [binary, "-q", "--root", self.root, "--listen", "127.0.0.1:0", "--journal", self.journal]
        if users:
            path = os.path.join(workdir, "onvif-users")
            with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
                f.write("# test users\n%s:%s\n" % (USER, PASSWORD))
            self.args += ["--onvif-users", path]
        self.args += list(extra)
        self.log = open(os.path.join(workdir, "sensord.log"), "ab")
        self.start()

    def start(self):
        """Starts sensord on the device folder (again, after stop())."""
        self.proc = subprocess.Popen(self.args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.port = None
        end = time.monotonic() + WAIT_S
        while time.monotonic() < end:
            line = self.proc.stderr.readline().decode(errors="replace")
            if not line:
                break
            self.log.write(line.encode())
            m = re.search(r"serving http://127\.0\.0\.1:(\d+)/", line)
            if m:
                self.port = int(m.group(1))
                break
        check(self.port is not None, "sensord did not start (see sensord.log)")
        self.host = "127.0.0.1:%d" % self.port
        self.device_url = "http://%s/onvif/device_service" % self.host
        self.imaging_url = "http://%s/onvif/imaging_service" % self.host
        self.media_url = "http://%s/onvif/media_service" % self.host

    def journal_lines(self):
        with open(self.journal, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def api(self, path):
        import json
        with urllib.request.urlopen("http://%s%s" % (self.host, path), timeout=WAIT_S) as r:
            return json.loads(r.read().decode())

    def value(self, key):
        return self.api("/api/params/%d" % key)["value"]

    def api_post(self, path, body):
        """A POST to the JSON API with the page's token; (status, answer)."""
        import json
        token = self.api("/api/session")["token"]
        req = urllib.request.Request("http://%s%s" % (self.host, path), data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json", "X-Sensord-Token": token})
        try:
            with urllib.request.urlopen(req, timeout=WAIT_S) as r:
                return r.status, json.loads(r.read().decode())
        except urllib.error.HTTPError as e:
            return e.code, json.loads(e.read().decode() or "{}")

    def stop(self, last=True):
        self.proc.send_signal(signal.SIGTERM)
        try:
            rest = self.proc.communicate(timeout=WAIT_S)[1]
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("sensord did not stop on SIGTERM")
        self.log.write(rest)
        if last:
            self.log.close()
        check(self.proc.returncode == 0, "sensord exited with %d; its last words:\n%s"
              % (self.proc.returncode, rest[-3000:].decode(errors="replace")))


def post(url, body, headers=None, timeout=WAIT_S):
    """A raw POST; (status, headers, body text)."""
    h = {"Content-Type": "application/soap+xml; charset=utf-8"}
    h.update(headers or {})
    req = urllib.request.Request(url, data=body.encode() if isinstance(body, str) else body, headers=h,
                                 method="POST")
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, dict(r.headers), r.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, dict(e.headers), e.read().decode()


def envelope(body, header=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope">'
            '<s:Header>%s</s:Header><s:Body>%s</s:Body></s:Envelope>' % (header, body))


def username_token(user=USER, password=PASSWORD, nonce=None, created=None):
    """A WS-Security UsernameToken with a password digest."""
    import base64
    import hashlib
    nonce = nonce if nonce is not None else os.urandom(16)
    created = created or time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()
    return ('<wsse:Security xmlns:wsse="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"'
            ' xmlns:wsu="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd">'
            '<wsse:UsernameToken><wsse:Username>%s</wsse:Username>'
            '<wsse:Password Type="http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest">%s</wsse:Password>'
            '<wsse:Nonce EncodingType="http://docs.oasis-open.org/wss/2004/01/oasis-200401-soap-message-security-1.0#Base64Binary">%s</wsse:Nonce>'
            '<wsu:Created>%s</wsu:Created></wsse:UsernameToken></wsse:Security>'
            % (user, digest, base64.b64encode(nonce).decode(), created))


def fault_codes(text):
    """The fault's code and subcodes, as QNames resolved to (namespace, name)."""
    from lxml import etree
    doc = etree.fromstring(text.encode())
    out = []
    for v in doc.iterfind(".//env:Code//env:Value", NS):
        prefix, _, name = v.text.strip().partition(":")
        out.append((v.nsmap.get(prefix), name))
    return out


class SchemaCheck:
    """Validates whole answer envelopes against the official schemas
    (python3-xmlschema, XSD 1.1: libxml2 refuses the ONVIF schema's
    content models as not deterministic). Nothing is fetched: every import
    names a file of ext/."""

    EXT = {
        "http://www.w3.org/2003/05/soap-envelope": "soap-envelope",
        "http://www.w3.org/2005/05/xmlmime": "xmlmime",
        "http://docs.oasis-open.org/wsn/b-2": "b-2.xsd",
        "http://www.w3.org/2004/08/xop/include": "include",
        "http://www.w3.org/XML/1998/namespace": "xml.xsd",
        "http://www.w3.org/2005/08/addressing": "ws-addr.xsd",
        "http://docs.oasis-open.org/wsrf/bf-2": "bf-2.xsd",
        "http://docs.oasis-open.org/wsn/t-1": "t-1.xsd",
    }
    WSDL = {
        NS["tds"]: "ver10/device/wsdl/devicemgmt.wsdl",
        NS["trt"]: "ver10/media/wsdl/media.wsdl",
        NS["timg"]: "ver20/imaging/wsdl/imaging.wsdl",
        NS["tev"]: "ver10/events/wsdl/event.wsdl",
    }

    def __init__(self, folder):
        import xmlschema
        from lxml import etree
        self.etree = etree
        locations = {ns: os.path.join(folder, "ext", name) for ns, name in self.EXT.items()}
        self.envelope = xmlschema.XMLSchema11(locations[NS["env"]], locations=locations, allow="local")
        self.services = {}
        for ns, wsdl in self.WSDL.items():
            path = os.path.join(folder, wsdl)
            schema = etree.parse(path).find(".//{http://www.w3.org/2001/XMLSchema}schema")
            # The WSDL's own schema, its imports relative to the WSDL's folder.
            self.services[ns] = xmlschema.XMLSchema11(schema, base_url=os.path.dirname(path), locations=locations,
                                                      allow="local")
        # WS-BaseNotification's own answers (Renew, Unsubscribe).
        self.services[NS["wsnt"]] = xmlschema.XMLSchema11(locations[NS["wsnt"]], locations=locations, allow="local")
        self.checked = 0

    def validate(self, text, what):
        raw = text.encode() if isinstance(text, str) else text
        doc = self.etree.fromstring(raw)
        errors = [str(e).splitlines()[0] for e in self.envelope.iter_errors(doc)][:3]
        body = doc.find("{%s}Body" % NS["env"])
        for child in (body if body is not None else []):
            schema = self.services.get(self.etree.QName(child).namespace)
            if schema is not None:
                errors += [str(e).splitlines()[0] for e in schema.iter_errors(self.etree.tostring(child).decode())][:3]
        if errors:
            raise Failure("%s: answer not valid against the ONVIF schemas: %s\n%s"
                          % (what, errors, raw[:1500].decode(errors="replace")))
        self.checked += 1
