"""Reads the program through the AT-SPI bus as a screen reader does: the names of every control
that takes the keyboard focus, the roles of its windows, what is announced when a pattern is
sent, and that Quit through the menu ends the program. Exit 0 when all holds, 1 with the faults,
77 when the accessibility bus cannot be had."""

import os
import subprocess
import sys
import time

SKIP = 77

try:
    import pyatspi
    from gi.repository import GLib
except Exception as e:  # pragma: no cover - depends on the machine
    print("SKIP: pyatspi cannot be imported:", e)
    sys.exit(SKIP)

faults = []


def fault(text):
    faults.append(text)
    print("FAULT:", text)


def pump(seconds):
    """Runs the GLib main context, which delivers the bus's events to the listeners."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.02)


def wait_for(what, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            found = what()
        except Exception:
            found = None
        if found:
            return found
        pump(0.1)
    return None


def safe(call, default=None):
    try:
        return call()
    except Exception:
        return default


def role(o):
    return safe(o.getRoleName, "?")


def name(o):
    return safe(lambda: o.name, "") or ""


def children(o):
    return [c for c in (safe(lambda: list(o), []) or []) if c is not None]


def walk(o, depth=0):
    yield o
    if depth > 30:
        return
    for c in children(o):
        yield from walk(c, depth + 1)


def state(o, s):
    return safe(lambda: o.getState().contains(s), False)


def find(root, role_name, object_name):
    for o in walk(root):
        if role(o) == role_name and name(o) == object_name:
            return o
    return None


def press(o):
    action = o.queryAction()
    action.doAction(0)


WINDOW_ROLES = ("frame", "window", "dialog")


def check_window(app, title, expected):
    """The top-level window `title`: its role, the names of all its focusable controls, and the
    (role, name) pairs it must show."""
    window = wait_for(lambda: next(
        (w for w in children(app) if name(w) == title), None), 15)
    if not window:
        fault("no window named %r appeared" % title)
        return None
    print("window %r: role %s" % (title, role(window)))
    if role(window) not in WINDOW_ROLES:
        fault("window %r has the role %r" % (title, role(window)))
    read = []
    for o in walk(window):
        if not state(o, pyatspi.STATE_FOCUSABLE):
            continue
        # Items inside menus and lists carry their own text; the controls are what matter here.
        if role(o) in ("menu item", "check menu item", "radio menu item", "list item",
                       "table cell", "menu", "popup menu", "scroll bar"):
            continue
        read.append((role(o), name(o)))
        if not name(o).strip():
            fault("in %r a focusable %s has no name" % (title, role(o)))
    print("  focusable: " + "; ".join("%s %r" % r for r in read))
    for pair in expected:
        if pair not in read:
            fault("in %r no %s named %r" % (title, pair[0], pair[1]))
    return window


def main():
    program = sys.argv[1]
    try:
        desktop = pyatspi.Registry.getDesktop(0)
        desktop.childCount
    except Exception as e:
        print("SKIP: the accessibility bus cannot be reached:", e)
        return SKIP

    child = subprocess.Popen([program, "--no-system-ports"], stdout=subprocess.DEVNULL)
    try:
        return run(desktop, child)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait(10)


def run(desktop, child):
    def the_app():
        for a in children(desktop):
            if safe(a.get_process_id) == child.pid:
                return a
        return None

    app = wait_for(the_app, 30)
    if not app:
        print("FAIL: the program did not appear on the accessibility bus within 30 s")
        return 1
    print("application %r" % name(app))

    main_window = check_window(app, "HXT-2416 Desktop", [
        ("text", "Red level"), ("text", "Gray level"),
        ("push button", "Record User Patterns"), ("push button", "Record All Patterns"),
        ("push button", "ID"), ("page tab", "USB"),
        ("radio button", "8/10-bit 0%-100%  109% max"), ("list", "Serial ports"),
    ])
    if not main_window:
        return 1

    events = []

    def listen(event):
        events.append((event.type, role(event.source), name(event.source), event.detail1,
                       event.any_data if isinstance(event.any_data, str) else "",
                       safe(lambda: event.source.description, "")))

    for kind in ("object:property-change:accessible-name", "object:state-changed:focused",
                 "object:text-changed", "object:selection-changed"):
        pyatspi.Registry.registerEventListener(listen, kind)

    # A pattern button: the pattern label announces its new text, and no history row claims
    # the focus that stays on the button.
    window_button = find(main_window, "push button", "Window")
    press(window_button)
    pump(3)
    if not any(e[0].startswith("object:property-change:accessible-name") and
               e[2].startswith("User Gray Window") for e in events):
        fault("the pattern label's change was not announced: %r" % events)
    # A screen reader moves its focus to a new selection in a tree, as to a focused row.
    for e in events:
        if e[0].startswith("object:state-changed:focused") and e[3] == 1 and \
                e[1] in ("table cell", "tree item", "table row", "tree", "tree table"):
            fault("a history row was reported focused: %r" % (e,))
        if e[0].startswith("object:selection-changed") and e[1] in ("tree", "tree table"):
            fault("the history list announced a new selection while the focus stayed on the button: %r" % (e,))
    print("after Window: " + "; ".join("%s %s %r %r" % (e[0], e[1], e[2], e[4])
                                         for e in events))

    # The connection state announces itself with its caption as the description.
    events.clear()
    press(find(main_window, "push button", "Reconnect After HXT-2416 Power Cycled"))
    pump(3)
    if not any(e[0].startswith("object:property-change:accessible-name") and
               e[5] == "Connected:" and e[2] == "True" for e in events):
        fault("the connection state's change was not announced: %r" % events)

    # The reply area tells what the generator answered.
    events.clear()
    press(find(main_window, "push button", "Version"))
    pump(3)
    if not any("HXT-2416 v4" in e[4] for e in events):
        fault("the reply area's change was not announced: %r" % events)
    print("after Version: " + "; ".join("%s %s %r %r" % (e[0], e[1], e[2], e[4])
                                          for e in events))

    menu_item = lambda caption: find(main_window, "menu item", caption)
    press(menu_item("Traffic Log"))
    check_window(app, "Traffic Log", [("text", "Filter:"), ("table", "Exchanges"),
                                      ("list", "Outcomes")])
    press(menu_item("Calibration Link\u2026"))
    check_window(app, "Calibration Link", [("text", "Host"), ("spin button", "Port")])
    press(menu_item("Web Remote\u2026"))
    check_window(app, "Web Remote", [("spin button", "Port"), ("list", "Addresses")])
    press(menu_item("Measure\u2026"))
    check_window(app, "Measure", [("text", "Display model"), ("spin button", "Settle time"),
                                  ("push button", "Start")])
    press(menu_item("Preview"))
    check_window(app, "Preview", [])
    press(menu_item("About HXT-2416 Desktop"))
    check_window(app, "About HXT-2416 Desktop", [("push button", "OK")])

    # Quit from the menu, with all those windows open, ends the program.
    press(menu_item("Quit"))
    try:
        status = child.wait(30)
    except subprocess.TimeoutExpired:
        fault("the program was still running 30 s after Quit")
        status = None
    if status not in (None, 0):
        fault("the program ended with status %r after Quit" % status)

    if faults:
        print("FAIL: %d fault(s)" % len(faults))
        return 1
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
