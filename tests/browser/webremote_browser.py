#!/usr/bin/env python3
"""The web remote in a real browser: headless Chromium at a phone's size drives
hxt2416-virtual through the page, as a person at the display would.

Usage: webremote_browser.py HXT2416_VIRTUAL [SCREENSHOT.png]
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77
WIDTH, HEIGHT = 390, 844
# Misc menu choices from the page: submenu title, item caption, the word the menu item sends.
MISC_CHOICES = [
    ("Window Size", "7.5%", "WSize7.5"),
    ("Checkerboard Size", "9x9", "CBSize9"),
    ("Gray Scale PLUGE", "Off", "GSPLUGEOff"),
    ("Window Size", "20%", "WSize20"),
    ("Gray Scale PLUGE", "On", "GSPLUGEOn"),
]


def skip(why):
    print(f"SKIP: {why}")
    sys.exit(SKIP)


try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.pointer_input import PointerInput
    from selenium.webdriver.common.by import By
except ImportError:
    skip("python3-selenium is not installed")

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver") or (
    "/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)
if not CHROMIUM or not DRIVER:
    skip("chromium or chromium-driver is not installed")


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def wait_for(what, condition, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    fail(f"timed out waiting for {what}")


def start_program(program, log_path, extra=()):
    # The history the program saves goes beside the log, never into the user's own preferences.
    config = os.path.join(os.path.dirname(log_path), "config-" + os.path.basename(log_path))
    os.makedirs(config, exist_ok=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config)
    proc = subprocess.Popen(
        [program, "--no-system-ports", "--remote", "127.0.0.1:0", "--log", log_path, *extra],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    lines = queue.Queue()

    def read():
        for line in proc.stderr:
            lines.put(line)
    threading.Thread(target=read, daemon=True).start()
    end = time.monotonic() + 30
    while time.monotonic() < end:
        try:
            line = lines.get(timeout=0.5)
        except queue.Empty:
            if proc.poll() is not None:
                fail(f"the program ended with status {proc.returncode} before its address")
            continue
        if "web remote at " in line:
            return proc, line.split("web remote at ", 1)[1].strip()
    fail("the program printed no web remote address")


def words(log_path):
    try:
        with open(log_path, encoding="utf-8") as f:
            return [json.loads(line)["word"] for line in f if line.strip()]
    except FileNotFoundError:
        return []


def stop_program(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()


def tap(driver, element):
    # A touch, not a mouse click: press and release of a finger on the element. Controls in the
    # scrolling middle of the page are brought into view first, as a finger scrolls to them.
    driver.execute_script("arguments[0].scrollIntoView({block: 'nearest'})", element)
    actions = ActionChains(driver)
    actions.w3c_actions = ActionBuilder(
        driver, mouse=PointerInput(interaction.POINTER_TOUCH, "finger"))
    actions.w3c_actions.pointer_action.move_to(element).pointer_down().pause(0.05).pointer_up()
    actions.perform()


def start_browser(work):
    """Headless Chromium at a phone's size and with touch, its profile under `work`."""
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for arg in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync",
                "--disable-dev-shm-usage", f"--user-data-dir={work}/profile",
                f"--window-size={WIDTH},{HEIGHT}"]:
        options.add_argument(arg)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": WIDTH, "height": HEIGHT, "pixelRatio": 2.0,
                          "touch": True}})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(30)
    return driver


def main():
    if len(sys.argv) < 2:
        fail("usage: webremote_browser.py HXT2416_VIRTUAL [SCREENSHOT.png]")
    program = sys.argv[1]
    screenshot = sys.argv[2] if len(sys.argv) > 2 else None
    signal.alarm(170)  # never hang: CTest's limit is above this
    work = tempfile.mkdtemp(prefix="hxt-webremote-")
    log_path = os.path.join(work, "words.jsonl")
    proc, url = start_program(program, log_path)
    driver = None
    try:
        if not url.startswith("http://127.0.0.1:") or not url.endswith("/"):
            fail(f"unexpected address {url}")
        base = url[: url.index("/", len("http://"))]

        # Without the token: 403 and an empty body, also for the page's own files.
        token = url[len(base):].strip("/")
        wrong = token[:-1] + ("1" if token[-1] == "0" else "0")
        for path in ["/", "/remote.js", "/ws", f"/{wrong}/", f"/{token[:-1]}/"]:
            try:
                urllib.request.urlopen(base + path, timeout=10)
                fail(f"{path} without the token was served")
            except urllib.error.HTTPError as e:
                if e.code != 403 or e.read() != b"":
                    fail(f"{path} without the token: {e.code}, not 403 with an empty body")

        driver = start_browser(work)

        # The page without the token shows nothing of the generator.
        driver.get(base + "/")
        text = driver.execute_script("return document.documentElement.innerText || ''")
        for secret in ["Colorbars", "HXT-2416", "Send Next", "pattern-grid", "remote.js"]:
            if secret in text or secret in driver.page_source:
                fail(f"the page without the token shows \"{secret}\"")

        driver.get(url)
        wait_for("the generator's state on the page", lambda: driver.execute_script(
            "return document.body.classList.contains('online') &&"
            " document.querySelectorAll('#pattern-grid button').length > 0"))
        viewport = driver.execute_script("return [innerWidth, innerHeight]")
        if viewport != [WIDTH, HEIGHT]:
            fail(f"viewport {viewport}, not a phone's {WIDTH}x{HEIGHT}")

        # Choose "Color 100" > "100% Colorbars" by tapping, as with a finger.
        groups = driver.find_elements(By.CSS_SELECTOR, "#groups button")
        group = next((g for g in groups if g.text == "Color 100"), None)
        if group is None:
            fail(f"no \"Color 100\" group among {[g.text for g in groups]}")
        tap(driver, group)
        button = wait_for("the 100% Colorbars button", lambda: next(
            (b for b in driver.find_elements(By.CSS_SELECTOR, "#pattern-grid button")
             if b.text == "100% Colorbars"), None))
        before = len(words(log_path))
        scrolled = driver.execute_script("return [scrollY, document.querySelector('main').scrollTop]")
        tap(driver, button)
        wait_for("the words of 100% Colorbars on the generator",
                 lambda: words(log_path)[before:] == ["CB100"])
        wait_for("the page marking 100% Colorbars", lambda: driver.execute_script(
            "const on = [...document.querySelectorAll('#pattern-grid button[aria-pressed=true]')];"
            "return on.length === 1 && on[0].textContent === '100% Colorbars'"
            " && document.getElementById('now-pattern').textContent === '100% Colorbars'"))
        wait_for("the history row", lambda: driver.execute_script(
            "const s = document.querySelector('#history li[aria-selected=true]');"
            "return s && s.textContent.includes('ColorBars100')"))
        # The page stays where the thumb is: the new history row does not scroll it.
        if driver.execute_script(
                "return [scrollY, document.querySelector('main').scrollTop]") != scrolled:
            fail("the page scrolled away from the button just tapped")

        # Nothing on the page is cut off at the phone's width.
        clipped = driver.execute_script(
            "return [...document.querySelectorAll('button, label, summary, #now')]"
            ".filter(e => e.offsetParent !== null && e.scrollWidth > e.clientWidth + 1)"
            ".map(e => e.textContent)")
        if clipped:
            fail(f"text cut off at {WIDTH} px: {clipped}")
        outside = driver.execute_script(
            "return [...document.querySelectorAll('button, label, summary, li, select, input')]"
            ".filter(e => e.offsetParent !== null).filter(e => {"
            " const r = e.getBoundingClientRect(); return r.left < 0 || r.right > innerWidth; })"
            ".map(e => e.textContent)")
        if outside:
            fail(f"controls reach past the phone's edge: {outside}")
        if driver.execute_script("return document.documentElement.scrollWidth") > WIDTH:
            fail("the page is wider than the phone")

        # The most used controls are in the lower half, where a thumb reaches them, and inside
        # the screen.
        far = driver.execute_script(
            "const ids = ['prev', 'send', 'next', 'groups', 'pattern-grid'];"
            "const all = ids.map(id => document.getElementById(id))"
            ".concat([...document.querySelectorAll('#groups button')]);"
            "return all.filter(e => { const r = e.getBoundingClientRect();"
            " return r.height === 0 || r.top < innerHeight / 2 || r.bottom > innerHeight; })"
            ".map(e => e.id || e.textContent)")
        if far:
            fail(f"out of the thumb's reach (upper half or off screen): {far}")

        # The scale buttons carry the window's captions and a name; the summary names the scale.
        scales = driver.execute_script(
            "return [...document.querySelectorAll('#scales button')]"
            ".map(b => [b.querySelector('.name').textContent, b.querySelector('.caption').textContent])")
        if len(scales) != 3 or any(not n.strip() or not c.strip() for n, c in scales):
            fail(f"scale buttons without a name or caption: {scales}")
        if len({c for _, c in scales}) != 3:
            fail(f"scale captions not told apart: {scales}")
        summary = driver.find_element(By.ID, "user-summary").text
        if not summary.startswith(scales[0][0] + " "):
            fail(f"the User levels summary \"{summary}\" does not name the scale {scales[0][0]}")

        # The Misc menu: each choice marked as in the window, each tap sends the menu item's word.
        tap(driver, driver.find_element(By.CSS_SELECTOR, "#misc-section summary"))

        def misc_marks():
            return driver.execute_script(
                "return Object.fromEntries([...document.querySelectorAll('#misc .option')].map(o =>"
                " [o.querySelector('.option-title').textContent,"
                "  [...o.querySelectorAll('button')].filter(b => b.getAttribute('aria-pressed') === 'true')"
                "  .map(b => b.textContent)]))")
        marks = misc_marks()
        start = {"Window Size": ["10.8%"], "Checkerboard Size": ["4x4"], "Gray Scale PLUGE": ["On"]}
        if marks != start:
            fail(f"Misc choices at start {marks}, not {start}")
        for title, caption, word in MISC_CHOICES:
            button = wait_for(f"the Misc button {title} {caption}", lambda: next(
                (b for b in driver.find_elements(By.CSS_SELECTOR, "#misc .option button")
                 if b.text == caption and b.find_element(By.XPATH, "../..").get_attribute(
                     "aria-label") == title), None))
            before = len(words(log_path))
            tap(driver, button)
            wait_for(f"\"{word}\" on the generator", lambda: words(log_path)[before:] == [word])
            wait_for(f"{title} {caption} marked", lambda: misc_marks().get(title) == [caption])

        # An error stays in view until the next success, and not after it.
        tap(driver, driver.find_element(By.CSS_SELECTOR, "#user-section summary"))
        gray = driver.find_element(By.ID, "gray")
        field = next(b for b in driver.find_elements(By.CSS_SELECTOR, "#gray-buttons button")
                     if b.text == "Field")
        toast = driver.find_element(By.ID, "toast")
        gray.clear()
        gray.send_keys("abc")
        before = len(words(log_path))
        tap(driver, field)
        wait_for("the error banner", lambda: toast.is_displayed() and "number" in toast.text)
        if words(log_path)[before:]:
            fail("a bad level reached the generator")
        for level in ["50", "60"]:
            gray.clear()
            gray.send_keys(level)
            before = len(words(log_path))
            tap(driver, field)
            wait_for(f"the gray field at {level}", lambda: level in words(log_path)[before:])
            wait_for("the banner gone after a success", lambda: not toast.is_displayed())

        # Opening the group of the pattern shown brings its marked button into view, even far
        # down a long group (the user field is the last of "Grayfield").
        tap(driver, driver.find_element(By.CSS_SELECTOR, "#groups button.has-mark"))
        wait_for("the marked pattern in view", lambda: driver.execute_script(
            "const grid = document.getElementById('pattern-grid').getBoundingClientRect();"
            "const on = document.querySelector('#pattern-grid button[aria-pressed=true]');"
            "if (!on) return false; const r = on.getBoundingClientRect();"
            "return r.top >= grid.top && r.bottom <= grid.bottom"), timeout=5)

        if screenshot:
            # The sections' summaries, and the group of the pattern shown.
            driver.execute_script(
                "for (const id of ['user-section', 'misc-section'])"
                " document.getElementById(id).open = false;"
                "document.querySelector('main').scrollTop = 0")
            time.sleep(0.3)
            driver.save_screenshot(screenshot)
        # A generator with other firmware: the page says why nothing is sent.
        demo, demo_url = start_program(program, os.path.join(work, "demo.jsonl"),
                                       ["--firmware", "v4.6a"])
        try:
            driver.get(demo_url)
            expected = "demo mode: commands are off (firmware v4.6a)"
            wait_for("the demo-mode status", lambda: expected in driver.find_element(
                By.ID, "link-text").text and driver.execute_script(
                    "return document.body.classList.contains('demo')"))
        finally:
            stop_program(demo)
        print("PASS")
    finally:
        if driver is not None:
            driver.quit()
        stop_program(proc)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
