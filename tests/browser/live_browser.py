#!/usr/bin/env python3
"""The web remote's live panel in headless Chromium at a phone's size, while the Measure window
runs live mode: the reading is shown, each new reading replaces it, Next step moves live mode to
the next patch, and no text of the panel is cut off.

Usage: live_browser.py PAGE_URL [SCREENSHOT.png]
Exit status 77 (skipped) when Chromium, its driver or Selenium is missing.
"""
import os
import shutil
import signal
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webremote_browser import By, fail, start_browser, tap, wait_for  # noqa: E402

# What the panel shows, read in one go so that a reading arriving in between cannot mix.
SHOWN = """
const p = document.getElementById('live');
const t = (id) => document.getElementById(id).textContent;
return {hidden: p.hidden, count: Number(p.dataset.count || 0), patch: t('live-patch'),
        step: t('live-step'), Y: t('live-Y'), xy: t('live-xy'), cct: t('live-cct'),
        dE: t('live-dE'), balance: document.getElementById('live-balance').getAttribute('aria-label'),
        stale: p.classList.contains('stale')};
"""

# Elements of the panel whose text does not fit in their box, or that stick out of the page.
CLIPPED = """
const out = [];
for (const e of document.querySelectorAll('#live, #live *')) {
  if (e.offsetParent === null) continue;
  const r = e.getBoundingClientRect();
  if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflow !== 'hidden')
    out.push(`${e.id || e.className || e.tagName} is ${e.scrollWidth}px wide in ${e.clientWidth}px`);
  if (r.right > window.innerWidth + 0.5 || r.left < -0.5)
    out.push(`${e.id || e.className || e.tagName} sticks out of the page`);
}
return out;
"""


def main():
    if len(sys.argv) not in (2, 3):
        fail("usage: live_browser.py PAGE_URL [SCREENSHOT.png]")
    url = sys.argv[1]
    signal.alarm(170)  # never hang: the caller's limit is above this
    work = tempfile.mkdtemp(prefix="hxt-live-")
    driver = None
    try:
        driver = start_browser(work)
        driver.get(url)
        first = wait_for("the live reading on the page", lambda: (
            lambda s: s if not s["hidden"] and s["count"] >= 1 and not s["stale"] else None)(
                driver.execute_script(SHOWN)))
        if first["Y"] in ("", "–") or first["cct"] in ("", "–") or "," not in first["xy"]:
            fail(f"the live values are not shown: {first}")
        if "red" not in first["balance"] or "%" not in first["balance"]:
            fail(f"the RGB balance is not said: {first['balance']}")
        step = first["step"]
        print(f"SHOWN {first}", flush=True)

        # The next reading replaces the one shown.
        later = wait_for("the next reading", lambda: (
            lambda s: s if s["count"] > first["count"] else None)(driver.execute_script(SHOWN)))
        print(f"UPDATED {later}", flush=True)

        bad = driver.execute_script(CLIPPED)
        if bad:
            fail("clipped: " + "; ".join(bad))
        button = driver.find_element(By.ID, "live-next")
        if button.get_attribute("disabled"):
            fail("Next step is disabled in the middle of the series")
        tap(driver, button)
        moved = wait_for("a reading of the next step", lambda: (
            lambda s: s if s["step"] != step and not s["stale"]
            and s["count"] > later["count"] else None)(driver.execute_script(SHOWN)))
        if moved["patch"] == first["patch"] or moved["Y"] == first["Y"]:
            fail(f"the next step shows the same patch or value: {first} then {moved}")
        print(f"STEPPED {moved}", flush=True)
        toast = driver.find_element(By.ID, "toast")
        if toast.is_displayed():
            fail(f"the page says: {toast.text}")
        if len(sys.argv) == 3:
            driver.save_screenshot(sys.argv[2])
        print("PASS")
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
