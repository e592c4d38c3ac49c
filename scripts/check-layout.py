#!/usr/bin/env python3
"""Checks the source tree's include structure and exits non-zero when it breaks.

Reads every `#include "folder/File.h"` line of the C++ sources and reports:
  - folder cycles (a folder that reaches itself through other folders' includes);
  - includes against the agreed direction of folders (ALLOWED below);
  - file cycles: a header and its source count as one unit (Exchange.h + Exchange.cpp), so
    Exchange.cpp including TrafficLog.h while TrafficLog.h includes Exchange.h is a cycle;
  - a library that links one of ours added after it: the build adds the folders in the order of
    the top CMakeLists.txt, and each library stands only on the ones before it.

Usage: check-layout.py [SOURCE_ROOT]   (default: the repository this script is in)
"""

import os
import re
import sys
from collections import defaultdict

# What each folder of the product may include besides itself. Folders deeper in the list sit on
# the ones above: protocol <- platform <- session <- calibration, session <- model <- remote, tool,
# app. Tests, benchmarks and fuzz targets may include anything and are not listed.
BASE = {"protocol"}
ALLOWED = {
    "protocol": set(),
    "platform": {"protocol"},
    "session": {"protocol", "platform"},
    "calibration": {"protocol", "platform", "session"},
    # The history list and the preferences file that carries it, without a window.
    "history": {"protocol", "platform", "session"},
    "prefs": {"protocol", "platform", "session", "history"},
    "model": {"protocol", "platform", "session", "history", "prefs"},
    # Colour maths, series, results and the run files: no session, no port.
    "measure": {"protocol"},
    # Widget pieces the window and the virtual generator's preview share.
    "widgets": {"protocol"},
    "sim": {"protocol", "platform", "session"},
    "sim/preview": {"protocol", "platform", "session", "sim", "widgets"},
    # The meters and the loop on the session; the simulated meter reads the virtual generator's
    # picture.
    "meter": {"protocol", "platform", "session", "measure", "sim"},
    # The command-line tool; the virtual generator only for --virtual.
    "tool": {"protocol", "platform", "session", "calibration", "model", "history", "prefs",
             "remote", "measure", "meter", "sim"},
    # The remote follows live mode through measure's feed, never a meter or a window.
    "remote": {"protocol", "platform", "session", "calibration", "history", "prefs", "model",
               "measure"},
    # The measurement charts: painting only.
    "measureview": {"protocol", "measure", "widgets"},
    # The measurement window: its own window over the session, the meters and the charts.
    "measurewindow": {"protocol", "platform", "session", "measure", "meter", "measureview",
                      "sim", "widgets"},
}
# The window: app/ and the folders of its handlers, one library for now.
WINDOW = ["app", "link", "patterns", "uservalues"]
for folder in WINDOW:
    ALLOWED[folder] = {"protocol", "platform", "session", "calibration", "history", "prefs",
                       "model", "measure", "meter", "measureview", "measurewindow", "widgets",
                       "remote"} | set(WINDOW)
# app/ also holds the virtual generator's window program: the window with the virtual generator.
ALLOWED["app"] = ALLOWED["app"] | {"sim", "sim/preview"}


UNCHECKED = {"tests", "bench", "fuzz", "build"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


def folder_of(path):
    """The folder a file belongs to, as ALLOWED names it."""
    parts = path.split("/")
    if len(parts) >= 3 and parts[0] == "sim" and parts[1] == "preview":
        return "sim/preview"
    return parts[0] if len(parts) > 1 else "."


def unit_of(path):
    """A header and its source are one unit: the path without its suffix."""
    return os.path.splitext(path)[0]


def read_includes(root):
    includes = {}
    for top, dirs, files in os.walk(root):
        rel_top = os.path.relpath(top, root)
        if rel_top == ".":
            dirs[:] = sorted(d for d in dirs if d not in UNCHECKED and not d.startswith("."))
        else:
            dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.normpath(os.path.join(rel_top, name)).replace(os.sep, "/")
            with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            targets = []
            for target in INCLUDE.findall(text):
                # Only the tree's own files; generated ones (.moc) and system headers are not.
                if os.path.isfile(os.path.join(root, target)):
                    targets.append(target)
            includes[path] = targets
    return includes


def cycles(graph):
    """The strongly connected components of more than one node (Tarjan), each sorted."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for succ in sorted(graph.get(node, ())):
            if succ not in index:
                visit(succ)
                low[node] = min(low[node], low[succ])
            elif succ in on_stack:
                low[node] = min(low[node], index[succ])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def evidence(includes, key, a, b):
    """One include line that makes `a` depend on `b`, for the report."""
    for path, targets in sorted(includes.items()):
        if key(path) != a:
            continue
        for target in targets:
            if key(target) == b:
                return f"{path} includes {target}"
    return ""


CMAKE_COMMAND = re.compile(r"^\s*(add_subdirectory|add_library|target_link_libraries)\s*\(([^)]*)\)",
                           re.MULTILINE)


def libraries_out_of_order(root, folder=".", defined=None, problems=None):
    """Walks the CMakeLists.txt files in the order the build reads them and reports every link
    from one of our libraries (hxt...) to one not yet added."""
    if defined is None:
        defined, problems = [], []
    path = os.path.join(root, folder, "CMakeLists.txt")
    if not os.path.isfile(path):
        return problems
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"#.*", "", f.read())
    for command, args in CMAKE_COMMAND.findall(text):
        words = args.split()
        if not words:
            continue
        if command == "add_subdirectory":
            sub = os.path.normpath(os.path.join(folder, words[0]))
            if sub.split(os.sep)[0] not in UNCHECKED:
                libraries_out_of_order(root, sub, defined, problems)
        elif command == "add_library":
            defined.append(words[0])
        elif words[0] in defined:
            for lib in words[1:]:
                if lib.startswith("hxt") and lib not in defined:
                    where = os.path.relpath(path, root)
                    problems.append(f"{where}: {words[0]} links {lib}, added after it")
    return problems


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                           os.path.join(os.path.dirname(__file__), ".."))
    includes = read_includes(root)
    failures = 0

    unit_graph = defaultdict(set)
    folder_graph = defaultdict(set)
    for path, targets in includes.items():
        for target in targets:
            if unit_of(path) != unit_of(target):
                unit_graph[unit_of(path)].add(unit_of(target))
            if folder_of(path) != folder_of(target):
                folder_graph[folder_of(path)].add(folder_of(target))

    for component in cycles(unit_graph):
        failures += 1
        print("file cycle: " + " <-> ".join(component))
        for a in component:
            for b in component:
                if b in unit_graph[a]:
                    print("    " + evidence(includes, unit_of, a, b))

    for component in cycles(folder_graph):
        failures += 1
        print("folder cycle: " + " <-> ".join(component))
        for a in component:
            for b in sorted(folder_graph[a] & set(component)):
                print("    " + evidence(includes, folder_of, a, b))

    for folder in sorted(folder_graph):
        if folder not in ALLOWED:
            if folder != "." and folder not in UNCHECKED:
                failures += 1
                print(f"unknown folder: {folder} (say in scripts/check-layout.py what it may "
                      "include)")
            continue
        for target in sorted(folder_graph[folder] - ALLOWED[folder]):
            failures += 1
            print(f"against the direction: {evidence(includes, folder_of, folder, target)}")

    for problem in libraries_out_of_order(root):
        failures += 1
        print("library order: " + problem)

    files = len(includes)
    print(f"{files} files, {len(folder_graph)} folders with includes across folders: "
          f"{failures} problem(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
