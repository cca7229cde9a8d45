#!/usr/bin/python3
"""sensord's ONVIF Event service: zeep in strict mode on the official event
WSDL subscribes through a pull point and hears, within a second, a change
made through the JSON API and the day/night switch of the virtual clock;
topic filters, SetSynchronizationPoint, Renew, Unsubscribe and the bounds
(pull points, queue length, termination); npm onvif's pull-point client
hears a change too. Every answer zeep receives is checked against the
official schemas.

Exit status: 0 passed, 1 failed, 77 skipped (no schemas; or no zeep or no
npm onvif, only without --require).
"""

import argparse
import json
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from onvif_harness import (NS, PASSWORD, USER, Failure, Sensord, check,  # noqa: E402
                           envelope, npm_onvif, post, run_with_schemas, username_token)
from zeep_client_test import make_client  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
BRIGHTNESS = 34
TOPICS = "urn:sensord:topics"


def event_services(folder, daemon, schemas):
    client = make_client(folder, "ver10/events/wsdl/event.wsdl", schemas)
    events = client.create_service("{%s}EventBinding" % NS["tev"], daemon.host and
                                   "http://%s/onvif/event_service" % daemon.host)
    return client, events


def pull_point(client, address):
    return (client.create_service("{%s}PullPointSubscriptionBinding" % NS["tev"], address),
            client.create_service("{%s}SubscriptionManagerBinding" % NS["tev"], address))


def topics_of(answer):
    """(topic, property operation, {data items}) of each message."""
    out = []
    for n in answer.NotificationMessage or []:
        topic = n.Topic._value_1.strip()
        msg = n.Message._value_1
        data = {i.get("Name"): i.get("Value") for i in msg.iterfind(".//{%s}Data/{%s}SimpleItem" % (NS["tt"], NS["tt"]))}
        out.append((topic, msg.get("PropertyOperation"), data))
    return out


def subscribe(events, expression=None, termination="PT60S"):
    args = {"InitialTerminationTime": termination}
    if expression is not None:
        from lxml import etree
        el = etree.Element("{%s}TopicExpression" % NS["wsnt"], nsmap={"sns": TOPICS},
                           Dialect="http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet")
        el.text = expression
        args["Filter"] = {"_value_1": [el]}
    return events.CreatePullPointSubscription(**args)


def test_zeep(folder, args, work, schemas):
    from zeep.exceptions import Fault
    # Night falls at 18:00 on the virtual clock, one minute a second.
    daemon = Sensord(args.sensord, args.sample, work, extra=["--time", "17:57", "--speed", "60"])
    try:
        client, events = event_services(folder, daemon, schemas)
        caps = events.GetServiceCapabilities()
        check(caps.MaxPullPoints == 8, "MaxPullPoints %s" % caps.MaxPullPoints)
        props = events.GetEventProperties()
        check(props.FixedTopicSet is True and len(props.TopicExpressionDialect) == 2, "event properties %s" % props)

        sub = subscribe(events)
        address = sub.SubscriptionReference.Address._value_1
        check(address.startswith("http://%s/onvif/event_service/pull/" % daemon.host), "address %s" % address)
        pull, manager = pull_point(client, address)
        first = topics_of(pull.PullMessages(Timeout="PT5S", MessageLimit=10))
        print("first pull: %s" % first)
        check(("sns:DayNight/State", "Initialized", {"IsNight": "false"}) in first, "no day state: %s" % first)
        check(any(t == "sns:Scheme/Current" and op == "Initialized" and d["Scheme"] == "0" for t, op, d in first),
              "no scheme state: %s" % first)

        # A change through the JSON API, heard through a waiting pull.
        got = {}

        def wait():
            start = time.monotonic()
            got["answer"] = pull.PullMessages(Timeout="PT20S", MessageLimit=10)
            got["at"] = time.monotonic() - start

        waiter = threading.Thread(target=wait)
        waiter.start()
        time.sleep(0.3)
        changed_at = time.monotonic()
        daemon.api_post("/api/params", {"values": {str(BRIGHTNESS): 70}})
        waiter.join(30)
        check("answer" in got, "the waiting pull did not answer")
        heard = topics_of(got["answer"])
        latency = time.monotonic() - changed_at
        print("a change through the API heard after %.3f s: %s" % (latency, heard))
        check(any(t == "sns:ImagingSettings/Changed" and str(BRIGHTNESS) in d["Parameters"].split(",")
                  for t, _, d in heard), "no settings message: %s" % heard)
        check(latency < 1.0, "the change took %.2f s to arrive" % latency)

        # Only the day/night topic, then the virtual clock passes 18:00.
        night_sub = subscribe(events, "sns:DayNight/State")
        night_pull, _ = pull_point(client, night_sub.SubscriptionReference.Address._value_1)
        seen = topics_of(night_pull.PullMessages(Timeout="PT5S", MessageLimit=10))
        check(seen == [("sns:DayNight/State", "Initialized", {"IsNight": "false"})], "filtered start %s" % seen)
        end = time.monotonic() + 30
        nightfall = None
        while nightfall is None and time.monotonic() < end:
            for t, op, d in topics_of(night_pull.PullMessages(Timeout="PT10S", MessageLimit=10)):
                check(t == "sns:DayNight/State", "the filter let %s through" % t)
                if op == "Changed" and d["IsNight"] == "true":
                    nightfall = daemon.api("/api/status")["time"]
        print("night heard at virtual %s" % nightfall)
        check(nightfall is not None and "18:00" <= nightfall < "18:03", "nightfall at %s" % nightfall)

        # A filter of another namespace's topics hears nothing, not even the states.
        other = subscribe(events, "tns1:VideoSource//.")
        other_pull, other_manager = pull_point(client, other.SubscriptionReference.Address._value_1)
        check(topics_of(other_pull.PullMessages(Timeout="PT1S", MessageLimit=10)) == [], "a foreign filter heard")

        pull.SetSynchronizationPoint()
        again = topics_of(pull.PullMessages(Timeout="PT5S", MessageLimit=10))
        check({t for t, op, _ in again if op == "Initialized"} == {"sns:DayNight/State", "sns:Scheme/Current"},
              "synchronisation point %s" % again)

        renewed = manager.Renew(TerminationTime="PT120S")
        check((renewed.TerminationTime - renewed.CurrentTime).total_seconds() == 120, "renew %s" % renewed)

        # Bounds: at most 8 pull points; the queue keeps the newest 64.
        subs = [night_sub, other]
        try:
            for _ in range(8):
                subs.append(subscribe(events))
            raise Failure("a ninth pull point was made")
        except Fault as f:
            check("pull points are taken" in f.message, "fault %s" % f.message)
        for v in range(70):
            daemon.api_post("/api/params", {"values": {str(BRIGHTNESS): 10 + v}})
        burst = topics_of(pull.PullMessages(Timeout="PT1S", MessageLimit=100))
        check(len(burst) == 64, "the queue held %d messages" % len(burst))
        check(burst[-1][2].get("Parameters") == str(BRIGHTNESS), "the newest is not kept last: %s" % burst[-1:])

        other_manager.Unsubscribe()
        try:
            other_pull.PullMessages(Timeout="PT1S", MessageLimit=1)
            raise Failure("an ended subscription was pulled")
        except Fault as f:
            check("no subscription" in f.message, "fault %s" % f.message)
        # A subscription made with a short life ends by itself.
        short = subscribe(events, termination="PT1S")
        short_pull, _ = pull_point(client, short.SubscriptionReference.Address._value_1)
        time.sleep(2.2)
        try:
            short_pull.PullMessages(Timeout="PT1S", MessageLimit=1)
            raise Failure("an expired subscription was pulled")
        except Fault as f:
            check("no subscription" in f.message, "fault %s" % f.message)
    finally:
        daemon.stop()


def test_raw(args, work):
    """What no client library sends: a login is needed, a bad duration is
    refused, a flush and a reset are heard."""
    os.makedirs(os.path.join(work, "raw"))
    daemon = Sensord(args.sensord, args.sample, os.path.join(work, "raw"))
    url = "http://%s/onvif/event_service" % daemon.host
    try:
        status, _, _ = post(url, envelope('<CreatePullPointSubscription xmlns="%s"/>' % NS["tev"]))
        check(status in (400, 401), "a subscription without a login: %d" % status)
        status, _, text = post(url, envelope('<GetServiceCapabilities xmlns="%s"/>' % NS["tev"]))
        check(status == 200, "GetServiceCapabilities needs no login: %d %s" % (status, text[:300]))
        status, _, text = post(url, envelope('<CreatePullPointSubscription xmlns="%s"><InitialTerminationTime>P1Y'
                                             '</InitialTerminationTime></CreatePullPointSubscription>' % NS["tev"],
                                             header=username_token()))
        check(status == 400 and "InvalidTerminationTime" in text, "a year's duration: %d %s" % (status, text[:300]))
        status, _, text = post(url, envelope('<CreatePullPointSubscription xmlns="%s"/>' % NS["tev"],
                                             header=username_token()))
        check(status == 200, "subscription: %d %s" % (status, text[:300]))
        address = text.split("<wsa5:Address>")[1].split("</wsa5:Address>")[0]
        pull_body = '<PullMessages xmlns="%s"><Timeout>PT5S</Timeout><MessageLimit>20</MessageLimit></PullMessages>'
        post(address, envelope(pull_body % NS["tev"], header=username_token()))  # the states
        daemon.api_post("/api/flush", {})
        daemon.api_post("/api/reset", {})
        status, _, text = post(address, envelope(pull_body % NS["tev"], header=username_token()))
        check(status == 200 and 'Value="Flush"' in text and 'Value="Reset"' in text, "store messages: %s" % text[-800:])
        # A stop while a PullMessages waits: the wait is answered, and the
        # daemon ends as it should (libmicrohttpd aborts a stop that finds
        # a connection suspended).
        waiting = {}
        long_pull = pull_body.replace("PT5S", "PT60S") % NS["tev"]
        waiter = threading.Thread(target=lambda: waiting.update(
            answer=post(address, envelope(long_pull, header=username_token()), timeout=90)))
        waiter.start()
        time.sleep(0.5)
    finally:
        daemon.stop()
    waiter.join(30)
    check("answer" in waiting and "the device is stopping" in waiting["answer"][2],
          "the waiting pull at the stop: %s" % (waiting.get("answer"),))


def test_npm(args, work):
    node, modules = npm_onvif()
    if node is None:
        check(not args.require, modules)
        print("npm onvif: skipped, " + modules)
        return
    os.makedirs(os.path.join(work, "npm"))
    daemon = Sensord(args.sensord, args.sample, os.path.join(work, "npm"))
    try:
        # Node writes to a pipe asynchronously: its errors go to a file, so
        # that none is lost at its exit.
        errors = os.path.join(work, "npm", "npm_events.err")
        with open(errors, "w") as err_file:
            proc = subprocess.Popen([node, os.path.join(HERE, "npm_events.js"), modules, str(daemon.port), USER,
                                     PASSWORD], stdout=subprocess.PIPE, stderr=err_file, text=True)
        try:
            line = proc.stdout.readline()
            check(line.strip() == "subscribed", "npm did not subscribe: %r" % line)
            changed_at = time.monotonic()
            daemon.api_post("/api/params", {"values": {str(BRIGHTNESS): 61}})
            out = proc.communicate(timeout=60)[0]
        finally:
            if proc.poll() is None:
                proc.kill()
        with open(errors) as f:
            err = f.read()
        check(proc.returncode == 0, "npm events failed (%d): %s" % (proc.returncode, err[-1500:]))
        seen = json.loads(out.strip().splitlines()[-1])
        print("npm onvif pull point: %s, after %.3f s" % (seen, time.monotonic() - changed_at))
        check(seen["topic"] == "sns:ImagingSettings/Changed" and str(BRIGHTNESS) in str(seen["parameters"]).split(","),
              "npm heard %s" % seen)
        check(seen["states"] >= 2, "npm missed the initial states: %s" % seen)
    finally:
        daemon.stop()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sensord", required=True)
    ap.add_argument("--sample", required=True)
    ap.add_argument("--require", action="store_true")
    args = ap.parse_args()

    def run(folder, work, schemas):
        test_zeep(folder, args, work, schemas)
        test_raw(args, work)
        test_npm(args, work)

    return run_with_schemas(args, "onvif-events.", run)


if __name__ == "__main__":
    sys.exit(main())
