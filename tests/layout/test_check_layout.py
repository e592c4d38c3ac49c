#!/usr/bin/env python3
"""scripts/check-layout.py against small source trees: it must find what it is there to find."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "check-layout.py")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True,
                              timeout=60)
        return done.returncode, done.stdout


class CheckLayout(unittest.TestCase):
    def test_sound_tree_passes(self):
        code, out = run({
            "protocol/Words.h": "", "protocol/Words.cpp": '#include "protocol/Words.h"\n',
            "session/Link.h": '#include "protocol/Words.h"\n',
            "session/Link.cpp": '#include "session/Link.h"\n#include "session/Log.h"\n',
            "session/Log.h": '#include "protocol/Words.h"\n',
            # A generated file and a system header are not the tree's.
            "tool/Run.cpp": '#include "session/Link.h"\n#include "Run.moc"\n#include <QString>\n',
        })
        self.assertEqual(code, 0, out)
        self.assertNotIn("file cycle", out)

    def test_header_and_source_are_one_unit(self):
        # Neither header includes the other: the cycle runs through a source file.
        code, out = run({
            "session/Exchange.h": "", "session/Exchange.cpp": '#include "session/Log.h"\n',
            "session/Log.h": '#include "session/Exchange.h"\n',
        })
        self.assertEqual(code, 1, out)
        self.assertIn("file cycle: session/Exchange <-> session/Log", out)
        self.assertIn("session/Exchange.cpp includes session/Log.h", out)

    def test_cycle_through_three_units(self):
        code, out = run({
            "tool/A.h": '#include "tool/B.h"\n', "tool/B.h": '#include "tool/C.h"\n',
            "tool/C.cpp": '#include "tool/A.h"\n', "tool/C.h": "",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("file cycle: tool/A <-> tool/B <-> tool/C", out)

    def test_include_against_the_direction(self):
        for source, target in [("protocol/P.cpp", "session/S.h"),
                               ("session/S.cpp", "calibration/C.h"),
                               ("sim/preview/V.cpp", "app/Window1.h"),
                               ("remote/Page.cpp", "tool/T.h"),
                               ("session/S.cpp", "model/M.h")]:
            with self.subTest(source=source, target=target):
                code, out = run({source: f'#include "{target}"\n', target: ""})
                self.assertEqual(code, 1, out)
                self.assertIn(f"against the direction: {source} includes {target}", out)

    def test_folder_cycle_fails_even_when_one_side_is_allowed(self):
        # calibration -> session is allowed, session -> calibration is not: both are reported.
        code, out = run({
            "calibration/C.h": '#include "session/S.h"\n',
            "session/S.cpp": '#include "calibration/C.h"\n', "session/S.h": "",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("folder cycle: calibration <-> session", out)
        self.assertIn("against the direction: session/S.cpp includes calibration/C.h", out)

    def test_window_folders_may_not_include_each_other_both_ways(self):
        # Each direction alone is allowed among the window's folders; together they are a cycle.
        code, out = run({
            "uservalues/U.cpp": '#include "app/Window1.h"\n', "app/Window1.h": "",
            "app/Window1.cpp": '#include "uservalues/U.h"\n', "uservalues/U.h": "",
        })
        self.assertEqual(code, 1, out)
        self.assertIn("folder cycle: app <-> uservalues", out)

    def test_meters_and_maths_keep_their_floors(self):
        # The maths know no session; the meters may stand on the virtual generator, not above it.
        for source, target in [("measure/Series.cpp", "session/GeneratorSession.h"),
                               ("measure/Series.cpp", "meter/Meter.h"),
                               ("meter/Loop.cpp", "measurewindow/MeasureWindow.h"),
                               ("sim/VirtualHxt.cpp", "app/Window1.h")]:
            with self.subTest(source=source, target=target):
                code, out = run({source: f'#include "{target}"\n', target: ""})
                self.assertEqual(code, 1, out)
                self.assertIn(f"against the direction: {source} includes {target}", out)
        code, out = run({"meter/Loop.cpp": '#include "sim/VirtualHxt.h"\n#include "measure/S.h"\n',
                         "sim/VirtualHxt.h": "", "measure/S.h": ""})
        self.assertEqual(code, 0, out)

    def test_library_linking_one_added_after_it(self):
        tree = {
            "CMakeLists.txt": "add_subdirectory(protocol)\nadd_subdirectory(meter)\n"
                              "# add_subdirectory(sim) in a comment is not read\n"
                              "add_subdirectory(sim)\n",
            "protocol/CMakeLists.txt": "add_library(hxtprotocol STATIC P.cpp)\n",
            "meter/CMakeLists.txt": "add_library(hxtmeter STATIC M.cpp)\n"
                                    "target_link_libraries(hxtmeter PUBLIC hxtprotocol hxtsim\n"
                                    "    Qt6::Core)\n",
            "sim/CMakeLists.txt": "add_library(hxtsim STATIC S.cpp)\n"
                                  "target_link_libraries(hxtsim PUBLIC hxtprotocol)\n",
        }
        code, out = run(tree)
        self.assertEqual(code, 1, out)
        self.assertIn("library order: meter/CMakeLists.txt: hxtmeter links hxtsim, added after it",
                      out)
        self.assertNotIn("hxtprotocol, added", out)
        tree["CMakeLists.txt"] = ("add_subdirectory(protocol)\nadd_subdirectory(sim)\n"
                                  "add_subdirectory(meter)\n")
        code, out = run(tree)
        self.assertEqual(code, 0, out)

    def test_unknown_folder_must_be_placed(self):
        code, out = run({"gadgets/G.cpp": '#include "protocol/Words.h"\n', "protocol/Words.h": ""})
        self.assertEqual(code, 1, out)
        self.assertIn("unknown folder: gadgets", out)


if __name__ == "__main__":
    unittest.main()
