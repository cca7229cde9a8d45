#!/usr/bin/python3
"""sensord's page in a real browser (headless Chromium through Selenium).

Loads the page of a sensord on a fresh copy of the sample device, moves
the brightness slider, presses Store and checks what reached the simulated
image-algorithm library (the --journal file) and the scheme file; after a
restart of sensord the page shows the stored value; an item's and a tab's
defaults; notes of what the library holds apart from the table, gone when
another client restores the value. Then the same device as a dome: its
tabs, a lens step and an iris step. Screenshots of both go to --shots.

Exit status: 0 passed, 1 failed, 77 skipped (no browser; only without
--require).
"""

import argparse
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
SCHEME0 = "mnt/mtd/code/config_file/sensor0.cfg"
SCHEME2 = "mnt/mtd/code/config_file/sensor2.cfg"
MACHINE_INFO = "mnt/mtd/code/factory_setting/machineinfo.ini"
BRIGHTNESS = 34
CONTRAST = 2353
EXPOSE_MODE = 0x10
MZ_POSITION = 0x620
WAIT_S = 30
# A phone's screen and a laptop's.
SIZES = ((390, 844, "phone"), (1366, 768, "desktop"))


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=WAIT_S):
    """Polls probe until it gives a true value; fails after the deadline."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.05)


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) % 8 == 0, "%s: %d bytes, not whole records" % (path, len(data)))
    return [struct.unpack_from("<Ii", data, at) for at in range(0, len(data), 8)]


class Sensord:
    """One sensord process on a device folder, on an ephemeral port."""

    def __init__(self, binary, root, journal, extra=()):
        self.root = root
        self.journal = journal
        self.log = open(os.path.join(os.path.dirname(journal), "sensord.log"), "ab")
        self.proc = subprocess.Popen(
            [binary, "-q", "--root", root, "--listen", "127.0.0.1:0", "--journal", journal] + list(extra),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.url = None
        end = time.monotonic() + WAIT_S
        while time.monotonic() < end:
            line = self.proc.stderr.readline().decode(errors="replace")
            if not line:
                break
            self.log.write(line.encode())
            m = re.search(r"serving (http://127\.0\.0\.1:\d+/)", line)
            if m:
                self.url = m.group(1)
                break
        check(self.url is not None, "sensord did not start (see sensord.log)")

    def journal_lines(self):
        with open(self.journal, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            rest = self.proc.communicate(timeout=WAIT_S)[1]
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise Failure("sensord did not stop on SIGTERM")
        self.log.write(rest)
        self.log.close()
        check(self.proc.returncode == 0, "sensord exited with %d" % self.proc.returncode)
        return rest.decode(errors="replace")


def browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service

    options = Options()
    for arg in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-extensions",
                "--window-size=1280,1400", "--user-data-dir=" + profile):
        options.add_argument(arg)
    # Chromium's sandbox cannot start as root; as any other user it stays.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT_S)
    return driver


def load(driver, url):
    driver.get(url)
    wait_ready(driver)


def wait_ready(driver):
    wait_for("the page to render the style", lambda: driver.execute_script(
        "return document.body.dataset.ready && document.querySelectorAll('.tab').length > 0"))
    wait_for("the event stream", lambda: "on" in driver.find_element("id", "live").get_attribute("class"))


def status(daemon):
    with urllib.request.urlopen(daemon.url + "api/status", timeout=WAIT_S) as r:
        return json.loads(r.read().decode())


def toast_text(driver):
    return driver.execute_script("const t = document.getElementById('toast'); return t.hidden ? '' : t.textContent;")


def ratio_text(ratio):
    """The page's words for a zoom ratio in thousandths."""
    return "zoom %s×" % ("%.2f" % (ratio / 1000.0) if ratio % 1000 else str(ratio // 1000))


def get_json(daemon, path, token):
    req = urllib.request.Request(daemon.url + path.lstrip("/"), headers={"X-Sensord-Token": token})
    with urllib.request.urlopen(req, timeout=WAIT_S) as r:
        return json.loads(r.read().decode())


def post_json(daemon, path, body, token):
    """A request of another client (not the page's)."""
    req = urllib.request.Request(daemon.url + path.lstrip("/"), data=json.dumps(body).encode(), method="POST",
                                 headers={"Content-Type": "application/json", "X-Sensord-Token": token})
    with urllib.request.urlopen(req, timeout=WAIT_S) as r:
        return json.loads(r.read().decode())


def choose_scheme(driver, scheme):
    from selenium.webdriver.support.ui import Select
    settled("the scheme list", lambda: Select(driver.find_element("id", "scheme")).select_by_value(str(scheme)))


def dialog_open(driver, dialog_id):
    return driver.find_element("id", dialog_id).get_attribute("open") is not None


def set_number(driver, key, value):
    def typed():
        number = row(driver, key).find_element("css selector", "input[type=number]")
        # What typing a number and leaving the field does.
        driver.execute_script("arguments[0].focus(); arguments[0].value = arguments[1];"
                              "arguments[0].dispatchEvent(new Event('change'));", number, str(value))
    settled("the field of key %d" % key, typed)


def check_fits(driver, args, name):
    """At a phone's size and a desktop's: no tab makes the page scroll
    sideways and every control lies inside the screen. A screenshot of
    each size is kept."""
    tabs = [t.get_attribute("data-tab") for t in driver.find_elements("css selector", ".tab")]
    try:
        for width, height, size in SIZES:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
            for tab in tabs:
                open_tab(driver, tab)
                over = driver.execute_script("""
                    const w = document.documentElement.clientWidth;
                    const wide = document.documentElement.scrollWidth > w ? ['page ' + document.documentElement.scrollWidth] : [];
                    for (const n of document.querySelectorAll('.panel:not([hidden]) input, .panel:not([hidden]) select,'
                        + ' .panel:not([hidden]) button, .controls-bar button, .controls-bar select, .tabs')) {
                      const r = n.getBoundingClientRect();
                      if (r.width && (r.right > w + 0.5 || r.left < -0.5)) wide.push((n.getAttribute('aria-label') || n.textContent) + ' at ' + Math.round(r.right));
                    }
                    return wide;""")
                check(not over, "%s at %dx%d, tab %s: wider than the screen: %s" % (name, width, height, tab, over[:5]))
                # Each item's default control sits on the line of its
                # control, at its end, and pushes nothing onto a new line.
                broken = driver.execute_script("""
                    const bad = [];
                    for (const item of document.querySelectorAll('.panel:not([hidden]) .item[data-key]')) {
                      const reset = item.querySelector('.control > button.reset');
                      const first = item.querySelector('.control > *');
                      if (!reset) { bad.push(item.dataset.key + ' has no default control'); continue; }
                      const r = reset.getBoundingClientRect(), f = first.getBoundingClientRect();
                      const c = item.querySelector('.control').getBoundingClientRect();
                      if (Math.abs((r.top + r.bottom) / 2 - (f.top + f.bottom) / 2) > 12 || c.height > 48
                          || r.right > c.right + 0.5)
                        bad.push(item.dataset.key + ' at ' + Math.round(r.top) + '/' + Math.round(f.top) + ', ' + Math.round(c.height) + ' high');
                    }
                    return bad;""")
                check(not broken, "%s at %dx%d, tab %s: default controls off their rows: %s"
                      % (name, width, height, tab, broken[:5]))
            # On a phone, and beside the picture on a desktop, the tabs stay
            # one row, which scrolls sideways; the open tab is scrolled into
            # view. Between the two they may wrap once.
            rows, shown = driver.execute_script("""
                const tabs = [...document.querySelectorAll('.tab')];
                const bar = document.querySelector('.tabs').getBoundingClientRect();
                const open = document.querySelector('.tab[aria-selected=true]').getBoundingClientRect();
                return [new Set(tabs.map((t) => Math.round(t.offsetTop))).size,
                        open.left >= bar.left - 0.5 && open.right <= bar.right + 0.5];""")
            check(rows <= (1 if width < 600 else 2), "%s at %dx%d: the tabs take %d rows" % (name, width, height, rows))
            check(shown, "%s at %dx%d: the open tab is out of sight" % (name, width, height))
            open_tab(driver, tabs[1] if len(tabs) > 1 else tabs[0])
            driver.save_screenshot(os.path.join(args.shots, "%s-%s-%d.png" % (name, size, width)))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def settled(what, action):
    """Runs an action on the page's elements again while a re-render
    replaces them under it (a scheme switch renders the page anew)."""
    from selenium.common.exceptions import StaleElementReferenceException
    end = time.monotonic() + WAIT_S
    while True:
        try:
            return action()
        except StaleElementReferenceException:
            if time.monotonic() > end:
                raise Failure("the page kept changing under " + what)
            time.sleep(0.1)


def wait_scheme(driver, daemon, scheme):
    """The daemon and the page on a scheme, the page rendered for it."""
    wait_for("scheme %d" % scheme, lambda: status(daemon)["scheme"] == scheme)
    wait_for("the page on scheme %d" % scheme,
             lambda: driver.execute_script("return document.body.dataset.scheme") == str(scheme))
    time.sleep(0.3)  # the switch's event renders once more


def open_tab(driver, key):
    settled("tab " + key, lambda: driver.find_element("css selector", '.tab[data-tab="%s"]' % key).click())


def row(driver, key):
    return driver.find_element("css selector", '.item[data-key="%d"]' % key)


def browser_errors(driver, url):
    """Severe console entries of this sensord's page (a page of a stopped
    one may have logged its reconnects)."""
    return [e["message"] for e in driver.get_log("browser")
            if e.get("level") == "SEVERE" and e.get("message", "").startswith(url)]


def sample_device(args, work):
    root = os.path.join(work, "camera")
    shutil.copytree(args.sample, root)
    return root


def test_camera(args, work, driver):
    from selenium.webdriver.common.keys import Keys

    root = sample_device(args, work)
    journal = os.path.join(work, "journal.log")
    daemon = Sensord(args.sensord, root, journal)
    try:
        load(driver, daemon.url)
        # The first render as it crosses the wire: the page, its files and
        # the API's answers, in gzip where the browser takes it.
        nav, resources = driver.execute_script("""
            const nav = performance.getEntriesByType('navigation')[0];
            return [nav.transferSize, performance.getEntriesByType('resource').map(
                (r) => [new URL(r.name).pathname, r.transferSize, r.decodedBodySize])];""")
        moved = nav + sum(r[1] for r in resources)
        print("first render: %d bytes transferred for %d bytes of content: %s"
              % (moved, sum(r[2] for r in resources), [(r[0], r[1]) for r in resources]))
        check(0 < moved <= 40 * 1024, "the first render moved %d bytes, more than 40 KiB" % moved)
        check([t.text for t in driver.find_elements("css selector", ".tab")][:3] == ["Scheme", "Image", "Exposure"],
              "tabs follow the style document")
        open_tab(driver, "image")
        slider = row(driver, BRIGHTNESS).find_element("css selector", "input[type=range]")
        number = row(driver, BRIGHTNESS).find_element("css selector", "input[type=number]")
        check(number.get_attribute("value") == "50", "brightness starts at 50, shows " + number.get_attribute("value"))
        # A user's keyboard moves the slider step by step, each step applied.
        for _ in range(10):
            slider.send_keys(Keys.ARROW_RIGHT)
        wait_for("brightness 60 to reach the image-algorithm library",
                 lambda: "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 60) = 0" in daemon.journal_lines())
        check(number.get_attribute("value") == "60", "the number field follows the slider")
        wait_for("the unsaved mark", lambda: "unsaved" in row(driver, BRIGHTNESS).get_attribute("class"))
        stored = dict(records(os.path.join(root, SCHEME0)))
        check(stored[BRIGHTNESS] == 50, "nothing stored before Store")

        driver.find_element("id", "store").click()
        wait_for("Store to write the scheme file", lambda: dict(records(os.path.join(root, SCHEME0)))[BRIGHTNESS] == 60)
        wait_for("the unsaved mark to go", lambda: "unsaved" not in row(driver, BRIGHTNESS).get_attribute("class"))
        sets = [l for l in daemon.journal_lines() if "KEY_BRIGHTNESS, set," in l]
        check(sets[-1] == "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 60) = 0", "last brightness call: " + sets[-1])
        check_picture(driver, daemon, args)
        check_live_view(driver, args)
        check_fits(driver, args, "sensord-page")
        check_inactive(driver, daemon)
        check_scheme_choice(driver, daemon, args)
        check_factory_table(driver, daemon, args)
        check_item_default(driver, daemon, args)
        check_tab_defaults(driver, daemon, args)
        check_out_of_range(driver, daemon)
        errors = browser_errors(driver, daemon.url)
        check(not errors, "browser errors: %s" % errors)
    finally:
        report = daemon.stop()
    check("every scheme is stored; nothing lost" in report, "stop report: " + report)

    # Scheme 2 gets the window 08:00-18:00, which scheme 0's all-day
    # window shadows: the timeline shows it hatched.
    path = os.path.join(root, SCHEME2)
    table = records(path)
    for i, v in enumerate((1, 8, 0, 18, 0)):
        table[i] = (table[i][0], v)
    with open(path, "wb") as f:
        f.write(b"".join(struct.pack("<Ii", k, v) for k, v in table))

    # A new run of sensord finds the stored value and the page shows it.
    daemon = Sensord(args.sensord, root, journal)
    try:
        load(driver, daemon.url)
        open_tab(driver, "image")
        number = row(driver, BRIGHTNESS).find_element("css selector", "input[type=number]")
        check(number.get_attribute("value") == "60", "after restart brightness shows " + number.get_attribute("value"))
        check("unsaved" not in row(driver, BRIGHTNESS).get_attribute("class"), "a stored value is not unsaved")
        span = driver.find_element("css selector", '.tl-row[data-scheme="2"] .tl-span').text
        check(span == "shadowed", "scheme 2's window under scheme 0's shows " + span)
        driver.save_screenshot(os.path.join(args.shots, "sensord-page.png"))
    finally:
        daemon.stop()


PICTURE_STATS = """
    const img = document.getElementById('picture');
    if (!img.complete || !img.naturalWidth) return null;
    const c = document.createElement('canvas');
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let all = 0, left = 0, right = 0;
    for (let i = 0; i < d.length; i += 4) {
      const luma = 0.299 * d[i] + 0.587 * d[i + 1] + 0.114 * d[i + 2];
      all += luma;
      if ((i / 4) % c.width < c.width / 2) left += luma; else right += luma;
    }
    const n = d.length / 4;
    return { version: Number(img.dataset.version || 0), mean: all / n, tilt: (left - right) / n };"""


def picture(driver, newer_than=0):
    return wait_for("the live picture", lambda: (lambda s: s if s and s["version"] > newer_than else None)(
        driver.execute_script(PICTURE_STATS)))


def check_picture(driver, daemon, args):
    """The live picture is drawn from what the library received: brighter
    with more brightness, turned left to right by the mirror."""
    from selenium.webdriver.support.ui import Select
    open_tab(driver, "image")
    first = picture(driver)
    set_number(driver, BRIGHTNESS, 80)
    brighter = wait_for("a brighter picture", lambda: (lambda s: s if s["mean"] > first["mean"] + 10 else None)(
        picture(driver, first["version"])))
    open_tab(driver, "mirror")
    Select(row(driver, 0x950).find_element("css selector", "select")).select_by_visible_text("Horizontal")
    wait_for("the mirror to reach the library", lambda: "ia_ioctrl(0x950 KEY_MIRROR, set, 1) = 0" in daemon.journal_lines())
    mirrored = wait_for("a mirrored picture", lambda: (lambda s: s if (s["tilt"] > 0) != (brighter["tilt"] > 0) else None)(
        picture(driver, brighter["version"])))
    check(abs(mirrored["tilt"] + brighter["tilt"]) < 1.0, "the mirror turns the picture: %s then %s" % (brighter, mirrored))
    driver.save_screenshot(os.path.join(args.shots, "sensord-page-picture.png"))
    note = driver.find_element("id", "picture-note")
    check(not note.is_displayed(), "every value reached the library: " + note.text)
    # Back to what is stored.
    Select(row(driver, 0x950).find_element("css selector", "select")).select_by_visible_text("Off")
    open_tab(driver, "image")
    set_number(driver, BRIGHTNESS, 60)
    wait_for("the stored values again", lambda: status(daemon)["unsaved"] == 0)


LIVE_VIEW = """
    const img = document.getElementById('picture');
    const r = img.getBoundingClientRect();
    return { version: Number(img.dataset.version || 0), natural: img.naturalWidth, left: r.left, right: r.right,
             top: r.top, width: r.width, screen: document.documentElement.clientWidth, source: img.dataset.source || '' };"""


def check_live_view(driver, args):
    """At a phone's width and a desktop's the live view (sensord's MJPEG
    stream) shows new frames, whole and inside the screen, beside or
    above the settings; a screenshot of each is kept."""
    try:
        for width, height, size in SIZES:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
            open_tab(driver, "image")
            driver.execute_script("window.scrollTo(0, document.getElementById('picture').offsetTop - 80)")
            first = driver.execute_script(LIVE_VIEW)
            later = wait_for("new live frames at %d px" % width,
                             lambda: (lambda v: v if v["version"] >= first["version"] + 3 else None)(
                                 driver.execute_script(LIVE_VIEW)))
            check(later["source"].startswith("multipart/x-mixed-replace"), "the picture comes from the MJPEG view: %s" % later)
            check(later["natural"] == 640, "live frames are 640 pixels wide, not %s" % later["natural"])
            check(later["left"] >= -0.5 and later["right"] <= later["screen"] + 0.5 and later["width"] >= min(300, width - 60),
                  "the live view at %d px lies inside the screen: %s" % (width, later))
            driver.save_screenshot(os.path.join(args.shots, "sensord-live-%s-%d.png" % (size, width)))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_inactive(driver, daemon):
    """An item that the exposure mode makes ineffective is greyed with the
    reason, and comes back when the mode gives it effect."""
    from selenium.webdriver.support.ui import Select
    fixed = 0x32
    open_tab(driver, "exposure")
    check("inactive" in row(driver, fixed).get_attribute("class"), "fixed shutter under automatic exposure is greyed")
    why = row(driver, fixed).find_element("css selector", ".why").text
    check(why == "No effect now: Exposure mode is Auto", "fixed shutter says: " + why)
    Select(row(driver, 0x10).find_element("css selector", "select")).select_by_visible_text("Manual")
    wait_for("fixed shutter to take effect", lambda: "inactive" not in row(driver, fixed).get_attribute("class"))
    check(row(driver, fixed).find_element("css selector", ".why").text == "", "no reason left")
    Select(row(driver, 0x10).find_element("css selector", "select")).select_by_visible_text("Auto")
    wait_for("fixed shutter greyed again", lambda: "inactive" in row(driver, fixed).get_attribute("class"))
    wait_for("the exposure mode to be stored as it was", lambda: status(daemon)["unsaved"] == 0)


def check_scheme_choice(driver, daemon, args):
    """In automatic mode the page says that the sensor thread switches
    back, and switches to manual mode first when asked; changes left in
    another scheme are shown by scheme."""
    check(status(daemon)["mode"] == 1, "the sample device starts in automatic mode")
    choose_scheme(driver, 1)
    wait_for("the scheme choice", lambda: dialog_open(driver, "scheme-choice"))
    text = driver.find_element("id", "scheme-choice-text").text
    check("the camera switches back to Scheme 0 within a second (its window 00:00–24:00 holds the time now)"
          in text, "scheme choice says: " + text)
    driver.find_element("id", "scheme-choice-cancel").click()
    wait_for("the select back on scheme 0",
             lambda: driver.find_element("id", "scheme").get_attribute("value") == "0")
    check(status(daemon)["scheme"] == 0 and status(daemon)["mode"] == 1, "Cancel changes nothing")

    choose_scheme(driver, 1)
    wait_for("the scheme choice", lambda: dialog_open(driver, "scheme-choice"))
    driver.find_element("id", "scheme-choice-manual").click()
    wait_for("manual mode", lambda: status(daemon)["mode"] == 0)
    wait_scheme(driver, daemon, 1)
    open_tab(driver, "image")
    set_number(driver, BRIGHTNESS, 70)
    wait_for("brightness 70 in scheme 1", lambda: status(daemon)["unsavedPerScheme"][1] == 1)
    time.sleep(1.5)  # a sensor thread pass: manual mode stays on scheme 1
    check(status(daemon)["scheme"] == 1, "manual mode keeps scheme 1")
    # The timeline shows scheme 1 held by hand, and no window in force.
    tracks = wait_for("the manual-mode timeline", lambda: driver.execute_script("""
        const rows = [...document.querySelectorAll('.tl-row[data-scheme]')];
        const held = rows.filter((r) => r.querySelector('.tl-seg.held')).map((r) => r.dataset.scheme);
        const inForce = rows.filter((r) => [...r.querySelectorAll('.tl-seg')].some(
            (s) => s.className === 'tl-seg' || s.classList.contains('fallback'))).map((r) => r.dataset.scheme);
        return held.length ? [held, inForce, rows[1].querySelector('.tl-span').textContent] : null;"""))
    check(tracks[0] == ["1"] and tracks[1] == [] and tracks[2] == "held by hand",
          "manual mode's timeline: held %s, in force %s, scheme 1 says %s" % tuple(tracks))
    for width, height, size in SIZES:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                               {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
        driver.execute_script("document.getElementById('timeline').scrollIntoView()")
        time.sleep(0.2)
        driver.save_screenshot(os.path.join(args.shots, "sensord-timeline-manual-%s-%d.png" % (size, width)))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    choose_scheme(driver, 0)  # manual mode: no question
    wait_scheme(driver, daemon, 0)
    line = wait_for("the unsaved line", lambda: driver.find_element("id", "unsaved-schemes").text)
    check(line.startswith("Not stored in other schemes: Scheme 1 (1)."), "unsaved line: " + line)
    option = driver.find_element("css selector", '#scheme option[value="1"]').text
    check(option.endswith("· 1 unsaved"), "scheme 1's choice: " + option)
    check(not dialog_open(driver, "scheme-choice"), "no question in manual mode")

    # Scheme 1's change is dropped again.
    choose_scheme(driver, 1)
    wait_scheme(driver, daemon, 1)
    driver.find_element("id", "undo").click()
    wait_for("scheme 1 as stored", lambda: status(daemon)["unsavedPerScheme"][1] == 0)


def field(driver, key):
    return row(driver, key).find_element("css selector", "input[type=number]").get_attribute("value")


def pipe_note(driver, key):
    """The item's note of what the library holds, "" without one."""
    notes = row(driver, key).find_elements("css selector", ".pipe")
    return notes[0].text if notes else ""


def picture_note(driver):
    note = driver.find_element("id", "picture-note")
    return note.text if note.is_displayed() else ""


def danger_colours(driver, button_id):
    """The background of a confirmation's button and the page's danger red."""
    return driver.execute_script("""
        const probe = document.createElement('button');
        probe.className = 'danger';
        document.body.append(probe);
        const red = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return [getComputedStyle(document.getElementById(arguments[0])).backgroundColor, red];""", button_id)


def shoot(driver, args, name, target_css):
    """A screenshot of one part of the page at a phone's width and a
    desktop's."""
    try:
        for width, height, size in SIZES:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
            time.sleep(0.2)
            driver.execute_script("const n = document.querySelector(arguments[0]); if (n) n.scrollIntoView({block: 'center'});",
                                  target_css)
            time.sleep(0.2)
            driver.save_screenshot(os.path.join(args.shots, "%s-%s-%d.png" % (name, size, width)))
    finally:
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_item_default(driver, daemon, args):
    """An item's default control sets the value that Restore defaults
    would give the scheme: it reaches the library and stays unsaved."""
    open_tab(driver, "image")
    stored = dict(records(os.path.join(daemon.root, SCHEME0)))[BRIGHTNESS]
    set_number(driver, BRIGHTNESS, 70)
    wait_for("brightness 70", lambda: get_json(daemon, "/api/params/34", "")["value"] == 70)
    resets = row(driver, BRIGHTNESS).find_elements("css selector", "button.reset")
    check(resets, "brightness has no control that sets its default")
    reset = resets[0]
    check(reset.is_enabled(), "brightness 70 can go back to its default")
    check(reset.get_attribute("title") == "Back to the default: 50", "the default control says " + reset.get_attribute("title"))
    shoot(driver, args, "sensord-item-default", '.item[data-key="%d"]' % BRIGHTNESS)
    mark = len(daemon.journal_lines())
    reset.click()
    wait_for("the default to reach the library",
             lambda: "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0" in daemon.journal_lines()[mark:])
    wait_for("the field at the default", lambda: field(driver, BRIGHTNESS) == "50")
    check(get_json(daemon, "/api/params/34", "")["value"] == 50, "the table holds the default")
    wait_for("the default control at rest", lambda: not row(driver, BRIGHTNESS).find_element(
        "css selector", "button.reset").is_enabled())
    # A change like any other: unsaved, the file as it was.
    wait_for("the unsaved mark", lambda: "unsaved" in row(driver, BRIGHTNESS).get_attribute("class"))
    check(dict(records(os.path.join(daemon.root, SCHEME0)))[BRIGHTNESS] == stored, "the default is not stored before Store")
    # Scheme 0's window switch: Restore defaults enables it, whatever the
    # style's value.
    open_tab(driver, "scheme")
    hint = row(driver, 8000).find_element("css selector", ".item-hint").text
    check(hint.endswith("default On"), "scheme 0's enable switch names the default Restore defaults gives it: " + hint)
    driver.find_element("id", "undo").click()
    wait_for("the stored values again", lambda: status(daemon)["unsaved"] == 0)


def check_tab_defaults(driver, daemon, args):
    """A tab's defaults are set after a red confirmation that lists them;
    Cancel sends nothing; they stay unsaved."""
    open_tab(driver, "image")
    set_number(driver, BRIGHTNESS, 70)
    set_number(driver, CONTRAST, 30)
    wait_for("brightness 70 and contrast 30", lambda: status(daemon)["unsaved"] == 2)
    before = open(os.path.join(daemon.root, SCHEME0), "rb").read()
    buttons = driver.find_elements("css selector", ".panel:not([hidden]) button.tab-defaults")
    check(buttons, "the image tab has no action that sets its defaults")
    button = buttons[0]
    mark = len(daemon.journal_lines())
    button.click()
    wait_for("the confirmation", lambda: dialog_open(driver, "tab-defaults-confirm"))
    listed = [li.text for li in driver.find_elements("css selector", "#tab-defaults-list li")]
    check("Brightness: 70 → 50" in listed and "Contrast: 30 → 50" in listed, "the confirmation lists %s" % listed)
    colours = danger_colours(driver, "tab-defaults-ok")
    check(colours[0] == colours[1], "the tab's defaults confirm in %s, not the danger colour %s" % tuple(colours))
    shoot(driver, args, "sensord-tab-defaults-confirm", "#tab-defaults-confirm")
    driver.find_element("id", "tab-defaults-cancel").click()
    time.sleep(0.5)
    check(not [l for l in daemon.journal_lines()[mark:] if ", set," in l], "Cancel sends nothing")
    check(field(driver, BRIGHTNESS) == "70", "Cancel keeps brightness 70")
    button.click()
    wait_for("the confirmation", lambda: dialog_open(driver, "tab-defaults-confirm"))
    driver.find_element("id", "tab-defaults-ok").click()
    wait_for("the defaults to reach the library", lambda: all(
        c in daemon.journal_lines()[mark:] for c in ("ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 50) = 0",
                                                      "ia_ioctrl(0x931 KEY_CONTRAST, set, 50) = 0")))
    wait_for("the fields at the defaults", lambda: field(driver, BRIGHTNESS) == "50" and field(driver, CONTRAST) == "50")
    params = {p["key"]: p for p in get_json(daemon, "/api/params", "")["params"]}
    image = [p for p in params.values() if p["tab"] == "image" and "value" in p]
    check(all(p["value"] == p["schemeDefault"] for p in image),
          "every item of the tab at its default: %s" % [(p["label"], p["value"], p["schemeDefault"]) for p in image])
    check(open(os.path.join(daemon.root, SCHEME0), "rb").read() == before, "the tab's defaults are not stored before Store")
    driver.find_element("id", "undo").click()
    wait_for("the stored values again", lambda: status(daemon)["unsaved"] == 0)


def check_out_of_range(driver, daemon):
    """An out-of-range mark goes when another client sets the value in
    range again."""
    token = get_json(daemon, "/api/session", "")["token"]
    open_tab(driver, "image")
    post_json(daemon, "/api/params", {"values": {str(BRIGHTNESS): 150}, "force": True}, token)
    wait_for("the out-of-range mark", lambda: "out-of-range" in row(driver, BRIGHTNESS).get_attribute("class"))
    post_json(daemon, "/api/params", {"values": {str(BRIGHTNESS): 60}}, token)
    wait_for("the out-of-range mark to go", lambda: "out-of-range" not in row(driver, BRIGHTNESS).get_attribute("class"))
    wait_for("the stored values again", lambda: status(daemon)["unsaved"] == 0)


def check_factory_table(driver, daemon, args):
    """A value set on the factory table reaches the library: the page says
    so and that the table keeps its default."""
    factory = status(daemon)["schemeSum"]
    choose_scheme(driver, factory)
    wait_scheme(driver, daemon, factory)
    open_tab(driver, "image")
    set_number(driver, BRIGHTNESS, 20)
    wait_for("brightness 20 to reach the library",
             lambda: daemon.journal_lines()[-1:] == ["ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 20) = 0"] or
             "ia_ioctrl(0x22 KEY_BRIGHTNESS, set, 20) = 0" in daemon.journal_lines())
    # The toast of this set, not one of an earlier step still showing.
    text = wait_for("the toast", lambda: (lambda t: t if t.startswith("Brightness") else None)(toast_text(driver)))
    check(text == "Brightness: 20 applied; the factory table keeps 50 (choose a scheme to keep a value)",
          "factory table toast: " + text)
    number = row(driver, BRIGHTNESS).find_element("css selector", "input[type=number]")
    check(number.get_attribute("value") == "20", "the field shows what reached the library")
    # The table and the library differ: the item says both.
    said = wait_for("the item's note of both", lambda: pipe_note(driver, BRIGHTNESS))
    check(said == "The camera has 20; the table holds 50", "the factory table's brightness says: " + said)
    # A page opened now says it too; another client's restore sends the
    # table's value again, and the notes go on the open page.
    load(driver, daemon.url)
    open_tab(driver, "image")
    said = wait_for("the picture's note", lambda: picture_note(driver))
    check(said == "Not applied: Brightness 50 (the camera has 20)", "the picture's note says: " + said)
    shoot(driver, args, "sensord-not-applied", '.item[data-key="%d"]' % BRIGHTNESS)
    token = get_json(daemon, "/api/session", "")["token"]
    post_json(daemon, "/api/restore", {"key": BRIGHTNESS}, token)
    wait_for("the picture's note to go", lambda: picture_note(driver) == "")
    wait_for("the item's note to go", lambda: pipe_note(driver, BRIGHTNESS) == "")
    check(field(driver, BRIGHTNESS) == "50", "the field shows the table's value")
    choose_scheme(driver, 0)
    wait_scheme(driver, daemon, 0)


def test_dome(args, work, driver):
    root = sample_device(args, os.path.join(work, "dome"))
    info = os.path.join(root, MACHINE_INFO)
    with open(info, encoding="utf-8") as f:
        text = f.read()
    with open(info, "w", encoding="utf-8") as f:
        f.write(re.sub(r"deviceType=\d+", "deviceType=4", text))
    # With a token given to sensord, the page asks for it.
    token = "dome-token-0123456789"
    daemon = Sensord(args.sensord, root, os.path.join(work, "dome", "journal.log"), ["--token", token])
    try:
        driver.get(daemon.url)
        wait_for("the token dialog", lambda: dialog_open(driver, "login"))
        check(not driver.find_element("id", "login-error").is_displayed(), "no error before a token was given")
        driver.find_element("id", "login-token").send_keys("not-the-token")
        driver.find_element("css selector", "#login-form button").click()
        wait_for("the wrong token's message", lambda: dialog_open(driver, "login") and
                 driver.find_element("id", "login-error").is_displayed())
        check(driver.find_element("id", "login-error").text == "That token is not the camera's. Try again.",
              "wrong token: " + driver.find_element("id", "login-error").text)
        driver.find_element("id", "login-token").send_keys(token)
        driver.find_element("css selector", "#login-form button").click()
        wait_ready(driver)
        # The wrong token's 403 is the one error expected: the log is read
        # (and emptied) here.
        expected = [m for m in browser_errors(driver, daemon.url)]
        check(all("/api/status" in m and "403" in m for m in expected), "errors at login: %s" % expected)
        tabs = [t.text for t in driver.find_elements("css selector", ".tab")]
        check("Zoom & PTZ" in tabs and "Lens control" in tabs and "Image offset" not in tabs, "dome tabs: %s" % tabs)
        open_tab(driver, "lens")
        driver.find_element("css selector", 'button[data-step="zoom-in"]').click()
        wait_for("the zoom step", lambda: "ia_ioctrl(0x621 KEY_ZOOM_IN, set, 1) = 0" in daemon.journal_lines())
        # The zoom field follows the lens, with the library's ratio.
        open_tab(driver, "ptz")
        zoom = wait_for("the zoom field to follow the lens", lambda: (lambda v: v != "16384" and v)(
            row(driver, MZ_POSITION).find_element("css selector", "input[type=number]").get_attribute("value")))
        ratio = row(driver, MZ_POSITION).find_element("css selector", ".ratio").text
        # One step from the wide end: the library's ratio 1032 thousandths.
        check(ratio == "zoom 1.03×", "zoom ratio shows " + ratio)
        check("moved" in row(driver, MZ_POSITION).get_attribute("class"), "the moved zoom is marked as not stored")
        # A typed position: the ratio is the lens's, and where the table and
        # the lens differ the page says both.
        set_number(driver, MZ_POSITION, 16384)
        lens = wait_for("the lens after the typed position", lambda: (lambda l: l if (
            row(driver, MZ_POSITION).find_element("css selector", ".ratio").text == ratio_text(l["zoom"]["ratio"])) else
            None)(get_json(daemon, "/api/lens", token)))
        if lens["zoom"]["position"] != 16384:
            said = wait_for("the note of both", lambda: toast_text(driver))
            check(said == "Zoom position: the table holds 16384, the lens is at %d" % lens["zoom"]["position"],
                  "typed zoom says: " + said)
            check("moved" in row(driver, MZ_POSITION).get_attribute("class"), "the lens apart from the table is marked")
        # A move by another client reaches the page through the change
        # stream: the zoom field and its ratio follow the lens.
        moved = post_json(daemon, "/api/lens", {"zoom": 20480}, token)
        want = ratio_text(moved["zoom"]["ratio"])
        wait_for("the zoom field to follow another client's move", lambda: row(driver, MZ_POSITION).find_element(
            "css selector", "input[type=number]").get_attribute("value") == "20480")
        wait_for("the ratio to follow it", lambda: row(driver, MZ_POSITION).find_element(
            "css selector", ".ratio").text == want)
        # An iris step changes the exposure mode, and its note says so.
        open_tab(driver, "exposure")
        iris = driver.find_element("css selector", 'button[data-step="iris-up"]')
        iris_name = iris.text
        # An answer of /api/pipeline read before the step and arriving after
        # the step's event must not put the old mode back: it is held here.
        driver.execute_script("""
          window.heldPipeline = []; window.holdPipeline = true; window.refreshDone = false;
          const plain = window.fetch;
          window.fetch = async (url, options) => {
            const answer = await plain(url, options);
            if (String(url).startsWith('/api/pipeline') && window.holdPipeline) {
              await new Promise((go) => window.heldPipeline.push(go));
            }
            return answer;
          };
          refreshPipeline().then(() => { window.refreshDone = true; });""")
        wait_for("the held answer", lambda: driver.execute_script("return window.heldPipeline.length") > 0)
        iris.click()
        said = wait_for("the iris step's note", lambda: (lambda t: t if t.startswith(iris_name + ":") else "")(
            toast_text(driver)))
        check(said == iris_name + ": exposure in Iris priority now (the scheme keeps Auto)", "the iris step says: " + said)
        wait_for("the iris step", lambda: "ia_ioctrl(0x10 KEY_EXPOSE_MODE, set, 3) = 0" in daemon.journal_lines())
        # The exposure mode's item says both, until another client restores
        # the scheme's mode.
        wait_for("the exposure mode's note of both", lambda: pipe_note(driver, EXPOSE_MODE))
        driver.execute_script("window.holdPipeline = false; window.heldPipeline.splice(0).forEach((go) => go());")
        wait_for("the held refresh to end", lambda: driver.execute_script("return window.refreshDone"))
        said = pipe_note(driver, EXPOSE_MODE)
        check(said == "The camera has Iris priority; the table holds Auto", "the exposure mode says: " + said)
        shoot(driver, args, "sensord-iris-both", '.item[data-key="%d"]' % EXPOSE_MODE)
        # The table holds the default, the camera does not: the item's
        # default button is offered, and its set reaches the camera.
        reset = row(driver, EXPOSE_MODE).find_element("css selector", "button.reset")
        check(reset.is_enabled(), "the exposure mode's default is offered while the camera holds another mode")
        sent_auto = "ia_ioctrl(0x10 KEY_EXPOSE_MODE, set, 0) = 0"
        autos = daemon.journal_lines().count(sent_auto)
        reset.click()
        wait_for("the default's set to reach the camera", lambda: daemon.journal_lines().count(sent_auto) > autos)
        wait_for("the note to go after the default", lambda: pipe_note(driver, EXPOSE_MODE) == "")
        wait_for("the default button to rest", lambda: not reset.is_enabled())
        # Once more, mended by another client this time.
        iris.click()
        wait_for("the second iris step's note", lambda: pipe_note(driver, EXPOSE_MODE))
        post_json(daemon, "/api/restore", {"key": EXPOSE_MODE}, token)
        wait_for("the exposure mode's note to go", lambda: pipe_note(driver, EXPOSE_MODE) == "")
        check("ia_ioctrl(0x10 KEY_EXPOSE_MODE, set, 0) = 0" in daemon.journal_lines(), "the restore sent Auto")
        check_fits(driver, args, "sensord-page-dome")
        # Restore defaults asks first; Cancel keeps everything.
        stored = os.path.join(root, SCHEME0)
        before = open(stored, "rb").read()
        driver.find_element("id", "defaults").click()
        wait_for("the confirmation", lambda: dialog_open(driver, "defaults-confirm"))
        driver.find_element("id", "defaults-cancel").click()
        time.sleep(0.3)
        check(open(stored, "rb").read() == before, "Cancel restores nothing")
        driver.find_element("id", "defaults").click()
        wait_for("the confirmation", lambda: dialog_open(driver, "defaults-confirm"))
        # The button that loses every setting is red, as the page's other danger.
        colours = danger_colours(driver, "defaults-ok")
        check(colours[0] == colours[1], "Restore defaults confirms in %s, not the danger colour %s" % tuple(colours))
        for width, height, size in SIZES:
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
            time.sleep(0.2)
            driver.save_screenshot(os.path.join(args.shots, "sensord-defaults-confirm-%s-%d.png" % (size, width)))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        driver.find_element("id", "defaults-ok").click()
        wait_for("the reset's answer", lambda: toast_text(driver) == "Every scheme is back to the factory defaults")
        driver.save_screenshot(os.path.join(args.shots, "sensord-page-dome.png"))
        errors = browser_errors(driver, daemon.url)
        check(not errors, "browser errors: %s" % errors)
    finally:
        daemon.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sensord", required=True)
    parser.add_argument("--sample", required=True)
    parser.add_argument("--shots", required=True)
    parser.add_argument("--require", action="store_true", help="a missing browser fails instead of skipping")
    args = parser.parse_args()

    missing = [p for p in ("chromium", "chromedriver") if shutil.which(p) is None and not os.path.exists("/usr/bin/" + p)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("browser test: missing " + ", ".join(missing))
        return 1 if args.require else SKIP

    os.makedirs(args.shots, exist_ok=True)
    failed_shot = os.path.join(args.shots, "sensord-page-failed.png")
    if os.path.exists(failed_shot):
        os.remove(failed_shot)
    work = tempfile.mkdtemp(prefix="sensord-browser.")
    driver = None
    try:
        driver = browser(os.path.join(work, "profile"))
        test_camera(args, work, driver)
        test_dome(args, work, driver)
    except Failure as e:
        print("FAILED: %s" % e)
        if driver is not None:
            for entry in driver.get_log("browser"):
                print("browser: %s" % entry.get("message"))
            driver.save_screenshot(failed_shot)
        return 1
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)
    print("browser test passed; screenshots in " + args.shots)
    return 0


if __name__ == "__main__":
    sys.exit(main())
