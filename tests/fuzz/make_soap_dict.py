#!/usr/bin/env python3
"""Writes soap.dict, the SOAP target's dictionary, from the official ONVIF
descriptions: the operations and message elements of the device, media and
imaging services, and the names and enumerated values of the schema types
those services carry. Usage: make_soap_dict.py WSDL_DIR > soap.dict"""
import re
import sys
import xml.etree.ElementTree as ET

XS = "{http://www.w3.org/2001/XMLSchema}"
WSDL = "{http://schemas.xmlsoap.org/wsdl/}"
SERVICES = ["ver10/device/wsdl/devicemgmt.wsdl", "ver10/media/wsdl/media.wsdl", "ver20/imaging/wsdl/imaging.wsdl"]
# The schema types that reach the services above.
TYPES = re.compile(r"Imaging|Focus|Exposure|WideDynamic|Backlight|WhiteBalance|Defog|IrCut|Profile|VideoSource|"
                   r"Move|ToneCompensation|NoiseReduction|ImageStabilization|Capabilit|DateTime|TimeZone|Service|"
                   r"VideoResolution|FloatRange|IntRange|Token|Rectangle|Encoder")
# What every request carries, and the login's place.
FIXED = ['<?xml version="1.0" encoding="UTF-8"?>', "http://www.w3.org/2003/05/soap-envelope",
         "http://schemas.xmlsoap.org/soap/envelope/", "Envelope", "Header", "Body", "Fault", "mustUnderstand",
         "xmlns", "xmlns:", "</", "/>", "=\"", "&amp;", "&#x", "<![CDATA[", "<!DOCTYPE", "<!ENTITY", "$SEC",
         "Security", "UsernameToken", "Username", "Password", "Nonce", "Created",
         "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd",
         "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd",
         "video_source_0", "profile_0", "true", "false", "1e9", "-0", "NaN", "INF"]


def names(root, tags):
    for node in root.iter():
        if node.tag in tags and node.get("name"):
            yield node.get("name")


def main(base):
    words = list(FIXED)
    for path in SERVICES:
        root = ET.parse(base + "/" + path).getroot()
        words.append(root.get("targetNamespace"))
        words.extend(names(root, {XS + "element", WSDL + "operation"}))
    schema = ET.parse(base + "/ver10/schema/onvif.xsd").getroot()
    words.append(schema.get("targetNamespace"))
    for node in schema:
        if node.tag not in (XS + "complexType", XS + "simpleType") or not TYPES.search(node.get("name", "")):
            continue
        words.extend(names(node, {XS + "element", XS + "attribute"}))
        words.extend(e.get("value") for e in node.iter(XS + "enumeration"))
    print("# Made by make_soap_dict.py from the ONVIF device, media and imaging")
    print("# descriptions and the schema types they carry.")
    seen = set()
    for w in words:
        if w and w not in seen:
            seen.add(w)
            print('"' + w.replace("\\", "\\\\").replace('"', '\\"') + '"')


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../shared/onvif-wsdl")
