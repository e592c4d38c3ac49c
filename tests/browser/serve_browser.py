#!/usr/bin/env python3
"""The page of `hxt2416 serve` in headless Chromium at a phone's size: a pattern and a Misc
choice tapped with a finger, each waited for until the page marks it.

Usage: serve_browser.py PAGE_URL
Prints "TAPPED ARRAY(INDEX)" for each menu item tapped, in order, as the page's buttons name
them; the caller compares the generator's words with the window's for those items.
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webremote_browser import By, fail, start_browser, tap, wait_for  # noqa: E402


def pressed(button):
    return button.get_attribute("aria-pressed") == "true"


def tapped(button):
    item = f"{button.get_attribute('data-array')}({button.get_attribute('data-index')})"
    print(f"TAPPED {item}", flush=True)


def main():
    if len(sys.argv) != 2:
        fail("usage: serve_browser.py PAGE_URL")
    url = sys.argv[1]
    signal.alarm(170)  # never hang: the caller's limit is above this
    work = tempfile.mkdtemp(prefix="hxt-serve-")
    driver = None
    try:
        driver = start_browser(work)
        driver.get(url)
        wait_for("the generator's state on the page", lambda: driver.execute_script(
            "return document.body.classList.contains('online') &&"
            " document.querySelectorAll('#pattern-grid button').length > 0"))

        groups = driver.find_elements(By.CSS_SELECTOR, "#groups button")
        group = next((g for g in groups if g.text == "Color 100"), None)
        if group is None:
            fail(f"no \"Color 100\" group among {[g.text for g in groups]}")
        tap(driver, group)
        button = wait_for("the 100% Colorbars button", lambda: next(
            (b for b in driver.find_elements(By.CSS_SELECTOR, "#pattern-grid button")
             if b.text == "100% Colorbars"), None))
        tap(driver, button)
        tapped(button)
        wait_for("the page marking 100% Colorbars", lambda: driver.execute_script(
            "const on = [...document.querySelectorAll('#pattern-grid button[aria-pressed=true]')];"
            "return on.length === 1 && on[0].textContent === '100% Colorbars'"
            " && document.getElementById('now-pattern').textContent === '100% Colorbars'"))
        wait_for("the history row", lambda: driver.execute_script(
            "const s = document.querySelector('#history li[aria-selected=true]');"
            "return s && s.textContent.includes('ColorBars100')"))

        tap(driver, driver.find_element(By.CSS_SELECTOR, "#misc-section summary"))

        def window_size(caption):
            return next((b for b in driver.find_elements(By.CSS_SELECTOR, "#misc .option button")
                         if b.text == caption and b.find_element(By.XPATH, "../..").get_attribute(
                             "aria-label") == "Window Size"), None)
        button = wait_for("the Window Size 7.5% button", lambda: window_size("7.5%"))
        if pressed(button):
            fail("Window Size 7.5% is marked before it was tapped")
        tap(driver, button)
        tapped(button)
        wait_for("Window Size 7.5% marked", lambda: pressed(window_size("7.5%")))
        print("PASS")
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
