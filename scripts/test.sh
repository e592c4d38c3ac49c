#!/usr/bin/env bash
# Builds everything and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
# The AT-SPI test reads the program through a session bus as a screen reader does; the web
# remote's page is tested in a real browser, headless; argyll's dispwin plays the calibration
# program in the ArgyllCMS link test.
./scripts/deps.sh at-spi2-core python3-pyatspi dbus chromium chromium-driver python3-selenium argyll
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
