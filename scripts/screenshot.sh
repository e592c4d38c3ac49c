#!/bin/sh
# Saves pictures of both tabs of the main window (tab0.png "User", tab1.png "USB "), the traffic
# log (trafficlog.png), the virtual generator's preview (preview-*.png) and the web remote's page
# (web-remote.png; measure-phone.png with the Measure window's live mode) into the folder given
# (default /tmp/hxt-shots), drawn by a virtual X server with the desktop's fonts, the page by
# headless Chromium.
# Usage: scripts/screenshot.sh [build-dir] [out-dir]
set -e
build=${1:-build}
out=${2:-/tmp/hxt-shots}
mkdir -p "$out"
HXT_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/tst_window" saveScreenshots
for t in tst_trafficlog tst_preview tst_measurewindow; do
    HXT_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tests/$t" saveScreenshots
done
# The web remote's page at a phone's size, in headless Chromium (skipped when it is missing).
# Debian's own python3: python3-selenium is installed for it.
py=/usr/bin/python3
[ -x "$py" ] || py=python3
"$py" "$(dirname "$0")/../tests/browser/webremote_browser.py" "$build/hxt2416-virtual" \
    "$out/web-remote.png" || true
# The page's live panel while the Measure window runs live mode (skipped without Chromium).
HXT_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=offscreen "$build/tests/tst_livephone" pageShowsEachReading || true
echo "written: $out/tab0.png $out/tab1.png $out/trafficlog.png $out/preview-*.png $out/web-remote.png $out/measure-phone.png"
