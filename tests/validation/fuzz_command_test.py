#!/usr/bin/env python3
"""`gauge_preview fuzz` and `--trace` as a gauge author uses them: a short run with a fixed seed
finds nothing on the project's gauges, finds a fault of the behaviour gauge and shrinks it to the
steps that fault needs, replays it alone, and splits a run over processes without changing what it
finds; a crash is a finding too. A trace of `render` holds the calls the host made, in order, in
the trace-event format; a trace of a replay that brings the tool down is there up to the crash.

    fuzz_command_test.py --modules DIR --suffix .so|.dll --tool COMMAND...

COMMAND runs the tool (under Wine for the Windows program)."""

import argparse
import json
import os
import re
import sys
import tempfile
import unittest

from tool_under_test import Tool

INSTALL_STEP = re.compile(r"install with host word 0x[0-9a-f]{8}$")


def trace_events(path):
    """The events of a trace file; one that a crash cut short lacks the array's end, as the format
    allows, and is read up to its last whole event."""
    with open(path, encoding="utf-8") as file:
        text = file.read().strip()
    if not text.endswith("]"):
        text = text.rstrip(",") + "]"
    return json.loads(text)


class FuzzCommand(unittest.TestCase):
    tool = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="fuzz_test_")

    def fuzz(self, name, *arguments):
        status, out, err = self.tool.run("fuzz", self.tool.module(name), *arguments, "--format", "json")
        self.assertIn(status, (0, 1), err)
        return status, json.loads(out)

    def test_the_gauges_keep_every_rule_through_a_fixed_run(self):
        for name in ("quadrant_gauge", "ammeter_gauge"):
            with self.subTest(name):
                status, report = self.fuzz(name, "--seed", "1", "--runs", "200")
                self.assertEqual((status, report["findings"]), (0, []))
                self.assertEqual(report["schema"], "gauge_preview.fuzz/1")
                self.assertEqual(report["seed"], "0x0000000000000001")
                self.assertEqual(report["sessions"], 200)
                self.assertGreater(report["actions"], 200 * 8 - 1)

    def test_a_fault_is_found_shrunk_and_replayed_alone(self):
        status, report = self.fuzz("behaviour_gauge_kill_keeps_list", "--seed", "1", "--runs", "300")
        self.assertEqual(status, 1)
        [finding] = report["findings"]
        self.assertEqual((finding["check"], finding["crashed"]), ("services.kill-undoes-install", False))
        self.assertEqual(len(finding["steps"]), 2, finding["steps"])
        self.assertRegex(finding["steps"][0], INSTALL_STEP)
        self.assertEqual(finding["steps"][1], "kill")

        # The steps as printed, in a file, fail at their last step; the whole session by its seed too.
        steps = os.path.join(self.folder, "steps.txt")
        with open(steps, "w", encoding="utf-8") as file:
            file.write("".join("%d. %s\n" % (n + 1, step) for n, step in enumerate(finding["steps"])))
        status, out, err = self.tool.run("fuzz", self.tool.module("behaviour_gauge_kill_keeps_list"), "--replay", steps)
        self.assertEqual(status, 1, err)
        self.assertIn("fails services.kill-undoes-install at step 2: ", out)
        status, out, err = self.tool.run("fuzz", self.tool.module("behaviour_gauge_kill_keeps_list"), "--reproduce", finding["session_seed"])
        self.assertEqual(status, 1, err)
        self.assertIn("fails services.kill-undoes-install at step ", out)

        # Split over two processes, the run holds the same sessions and finds the same.
        status, split = self.fuzz("behaviour_gauge_kill_keeps_list", "--seed", "1", "--runs", "300", "--jobs", "2")
        self.assertEqual(status, 1)
        self.assertEqual(split["sessions"], 300)
        self.assertEqual(split["actions"], report["actions"])
        self.assertEqual([(f["check"], f["sessions"]) for f in split["findings"]], [(finding["check"], finding["sessions"])])

    def test_a_crash_is_a_finding_shrunk_in_fresh_workers_and_traced_up_to_the_crash(self):
        name = "behaviour_gauge_query_before_init"
        # Each crash costs a worker's start (seconds under Wine): a few sessions are enough.
        status, report = self.fuzz(name, "--seed", "1", "--runs", "5")
        self.assertEqual(status, 1)
        [finding] = report["findings"]
        self.assertEqual((finding["check"], finding["crashed"]), (None, True))
        # Under Wine on qemu a fault may now and then take Wine's own fault handling down with the
        # process, which then ends with exit code 0: the same routine, told as the end of the process.
        self.assertRegex(finding["reason"], r"(crashed the host \(|ended the host process \(exit code 0\) ).*in its query routine")
        self.assertEqual(len(finding["steps"]), 2, finding["steps"])
        self.assertRegex(finding["steps"][0], INSTALL_STEP)
        self.assertEqual(finding["steps"][1], "query")

        # Replayed alone, nothing guards the tool: the trace written so far shows where it fell.
        trace = os.path.join(self.folder, "crash_trace.json")
        status, _, err = self.tool.run("fuzz", self.tool.module(name), "--reproduce", finding["session_seed"], "--trace", trace)
        self.assertNotIn(status, (0, 1, 2), err)
        calls = [(e["ph"], e["name"]) for e in trace_events(trace) if e["cat"] == "module"]
        self.assertEqual(calls[-1], ("B", "GaugeQuery"))
        self.assertIn(("E", "GaugeInstall"), calls)

    def test_a_trace_of_render_holds_the_hosts_calls_in_order(self):
        # What each gauge's install, frame and kill call, as the host's services see it.
        expected = {
            "quadrant_gauge": ["GaugeInstall", ["InstallElements", "InstallMouseAreas", "RegisterMouseAreas"],
                               "GaugeKill", ["UnregisterMouseAreas", "ReleaseElements"]],
            "ammeter_gauge": ["GaugeInstall", ["InstallElements", "BindVar", "InstallMouseAreas", "RegisterMouseAreas"],
                              "needle callback", ["RefreshVar"],
                              "icon callback", [],
                              "GaugeKill", ["UnregisterMouseAreas", "ReleaseElements"]],
        }
        for name, calls in expected.items():
            with self.subTest(name):
                trace = os.path.join(self.folder, name + "_trace.json")
                status, _, err = self.tool.run("render", self.tool.module(name), "--out", os.path.join(self.folder, name + ".png"),
                                               "--trace", trace)
                self.assertEqual(status, 0, err)
                with open(trace, encoding="utf-8") as file:
                    events = json.load(file)
                seen, open_call, last_ts = [], None, 0
                for event in events:
                    if event["ph"] == "M":
                        continue
                    self.assertEqual((event["pid"], event["tid"]), (1, 1))
                    self.assertGreaterEqual(event["ts"], last_ts)
                    last_ts = event["ts"]
                    if event["ph"] == "B":
                        self.assertIsNone(open_call, "calls into the module do not overlap")
                        open_call = event
                        seen.append((event["name"], []))
                    elif event["ph"] == "E":
                        self.assertEqual(event["name"], open_call["name"])
                        open_call = None
                    else:
                        # A service call lies inside the call into the module that made it.
                        self.assertEqual((event["ph"], event["cat"]), ("X", "service"))
                        self.assertIsNotNone(open_call, event)
                        self.assertTrue(all(re.fullmatch(r"0x[0-9a-f]{8}", w) for w in event["args"]["words"]), event)
                        seen[-1][1].append(event["name"])
                        last_ts = event["ts"] + event["dur"]
                self.assertIsNone(open_call)
                got = []
                for routine, services in seen:
                    got += [routine if routine.startswith("Gauge") else " ".join(routine.split()[1:3]), services]
                self.assertEqual(got, calls)

    def test_a_file_of_steps_that_cannot_be_replayed_is_told_in_one_line(self):
        damaged = os.path.join(self.folder, "damaged_steps.txt")
        with open(damaged, "wb") as file:
            file.write(b"1. install with host word 0x0\n2. \xfa\x06\x1b[2J press\n")
        empty = os.path.join(self.folder, "empty_steps.txt")
        open(empty, "w").close()
        for path, words in [(damaged, ":2: not a step: "), (empty, ": holds no steps"), (self.folder, ": cannot be read as a file of steps")]:
            with self.subTest(words):
                status, out, err = self.tool.run("fuzz", self.tool.module("quadrant_gauge"), "--replay", path)
                self.assertEqual((status, out), (1, ""), err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertIn(path + words, err)
                self.assertNotIn("\x1b", err, "bytes of the file reach the terminal as they are")

    def test_a_wrong_command_line_gets_status_2(self):
        module = self.tool.module("quadrant_gauge")
        for arguments in (["fuzz"], [module, "--runs", "x"], [module, "--jobs", "0"], [module, "--duration", "10q"],
                          [module, "--seed", "1", "--seed", "2"], [module, "--reproduce", "1", "--runs", "3"],
                          [module, "--trace", "t.json"], [module, "--format", "junit"]):
            with self.subTest(arguments):
                status, _, err = self.tool.run("fuzz", *arguments[1 if arguments == ["fuzz"] else 0:])
                self.assertEqual(status, 2, err)
                # The reason first, in one line; the usage follows.
                self.assertRegex(err.splitlines()[0], r"^gauge_preview: .*\S", err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", required=True)
    parser.add_argument("--suffix", required=True)
    parser.add_argument("--tool", nargs=argparse.REMAINDER, required=True)
    options = parser.parse_args()
    FuzzCommand.tool = Tool(options.tool, options.modules, options.suffix)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(FuzzCommand)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
