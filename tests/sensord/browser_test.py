#!/usr/bin/python3
"""sensord's page in a real browser (headless Chromium through Selenium).

Loads the page of a sensord on a fresh copy of the sample device, moves
the brightness slider, presses Store and checks what reached the simulated
image-algorithm library (the --journal file) and the scheme file; after a
restart of sensord the page shows the stored value. Then the same device
as a dome: its tabs and a lens step. Screenshots of both go to --shots.

Exit status: 0 passed, 1 failed, 77 skipped (no browser; only without
--require).
"""

import argparse
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
SCHEME0 = "mnt/mtd/code/config_file/sensor0.cfg"
SCHEME2 = "mnt/mtd/code/config_file/sensor2.cfg"
MACHINE_INFO = "mnt/mtd/code/factory_setting/machineinfo.ini"
BRIGHTNESS = 34
WAIT_S = 30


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


def open_tab(driver, key):
    driver.find_element("css selector", '.tab[data-tab="%s"]' % key).click()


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
        wait_for("the token dialog", lambda: driver.find_element("id", "login").get_attribute("open") is not None)
        driver.find_element("id", "login-token").send_keys(token)
        driver.find_element("css selector", "#login-form button").click()
        wait_ready(driver)
        tabs = [t.text for t in driver.find_elements("css selector", ".tab")]
        check("Zoom & PTZ" in tabs and "Lens control" in tabs and "Image offset" not in tabs, "dome tabs: %s" % tabs)
        open_tab(driver, "lens")
        driver.find_element("css selector", 'button[data-step="zoom-in"]').click()
        wait_for("the zoom step", lambda: "ia_ioctrl(0x621 KEY_ZOOM_IN, set, 1) = 0" in daemon.journal_lines())
        open_tab(driver, "ptz")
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
