#!/bin/sh
# Runs read_names.py against PROGRAM as a screen reader would meet it: a private session bus
# (dbus-run-session, which starts the accessibility bus on demand), an X server (xvfb-run) and
# Qt's AT-SPI bridge switched on. Exit 77 (skipped) when any of these cannot be had.
program=$1
here=$(dirname "$0")
for tool in dbus-run-session xvfb-run timeout; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
# The system's Python: pyatspi comes from Debian's python3-pyatspi, not from a private Python.
python=/usr/bin/python3
[ -x "$python" ] && "$python" -c 'import pyatspi' >/dev/null 2>&1 ||
    { echo "SKIP: python3-pyatspi is not installed"; exit 77; }
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/run" && chmod 700 "$home/run"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS
# The script has its own time limits; this one only ends a hang outside them.
timeout -k 5 240 dbus-run-session -- xvfb-run -a "$python" "$here/read_names.py" "$program"
status=$?
[ $status -eq 124 ] && echo "FAIL: the run did not end within 240 s"
exit $status
