#!/usr/bin/python3
"""Sends COUNT ONVIF requests of one kind to a running sensord, one after
the other, each with a fresh WS-Security login; for bench/onvif_costs.sh.

    onvif_requests.py PORT USER PASSWORD get|set COUNT

set alternates the brightness, so that every Set changes it. Exit status 0
when every request was answered 200.
"""

import base64
import hashlib
import os
import sys
import time
import urllib.request

WSSE = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd"
WSU = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd"
DIGEST = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest"
SOURCE = "<VideoSourceToken>video_source_0</VideoSourceToken>"
IMAGING = "http://www.onvif.org/ver20/imaging/wsdl"


def request(user, password, operation):
    nonce = os.urandom(16)
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())
    digest = base64.b64encode(hashlib.sha1(nonce + created.encode() + password.encode()).digest()).decode()
    return ('<s:Envelope xmlns:s="http://www.w3.org/2003/05/soap-envelope"><s:Header><w:Security xmlns:w="%s" '
            'xmlns:u="%s"><w:UsernameToken><w:Username>%s</w:Username><w:Password Type="%s">%s</w:Password>'
            '<w:Nonce>%s</w:Nonce><u:Created>%s</u:Created></w:UsernameToken></w:Security></s:Header>'
            '<s:Body>%s</s:Body></s:Envelope>'
            % (WSSE, WSU, user, DIGEST, digest, base64.b64encode(nonce).decode(), created, operation)).encode()


def main():
    port, user, password, kind, count = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
    url = "http://127.0.0.1:%s/onvif/imaging_service" % port
    for i in range(count):
        if kind == "get":
            op = '<GetImagingSettings xmlns="%s">%s</GetImagingSettings>' % (IMAGING, SOURCE)
        else:
            op = ('<SetImagingSettings xmlns="%s" xmlns:t="http://www.onvif.org/ver10/schema">%s<ImagingSettings>'
                  '<t:Brightness>%d</t:Brightness></ImagingSettings></SetImagingSettings>' % (IMAGING, SOURCE, 40 + i % 2))
        req = urllib.request.Request(url, data=request(user, password, op), method="POST",
                                     headers={"Content-Type": "application/soap+xml; charset=utf-8"})
        with urllib.request.urlopen(req, timeout=120) as r:
            if r.status != 200:
                print("answered %d" % r.status, file=sys.stderr)
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
