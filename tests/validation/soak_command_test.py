#!/usr/bin/env python3
"""`gauge_preview soak` as a gauge author uses it: short flights with a fixed seed. The project's
gauges and the sound behaviour gauge fly with no finding; a draw routine slow in every 64th frame
fails naming the draw routine, one slow in a single frame warns; draws that keep memory, handles
or open files, or threads are told by their growth (memory used up within a day fails); a rule of
the host's broken every frame is told once, as the check's own severity says; the JSON report follows its
schema; the same seed flies the same flight; a module that crashes mid-flight is one line; a wrong
command line is status 2.

    soak_command_test.py --modules DIR --suffix .so|.dll --tool COMMAND...

COMMAND runs the tool (under Wine for the Windows program)."""

import argparse
import json
import os
import re
import sys
import unittest

import jsonschema

from tool_under_test import Tool

SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "preview", "soak", "soak_report.schema.json")

# Ten simulated minutes at the default 20 frames a second.
FLIGHT, FRAMES = "10m", 10 * 60 * 20


class SoakCommand(unittest.TestCase):
    tool = None
    flights = {}

    def soak(self, name, *arguments, flight=FLIGHT):
        """The status and JSON report of a flight of ten minutes unless given, seed 1 unless given;
        each flight is flown once and its report kept for the tests that read it."""
        key = (name, flight) + arguments
        if key not in self.flights:
            if "--seed" not in arguments:
                arguments += ("--seed", "1")
            status, out, err = self.tool.run("soak", self.tool.module(name), "--flight", flight, "--format", "json", *arguments)
            self.assertIn(status, (0, 1), err)
            report = json.loads(out)
            with open(SCHEMA, encoding="utf-8") as file:
                jsonschema.validate(report, json.load(file))
            self.flights[key] = (status, report)
        return self.flights[key]

    def routine(self, report, name):
        [row] = [row for row in report["routines"] if row["routine"] == name]
        return row

    def test_sound_gauges_fly_with_no_finding(self):
        for name in ("quadrant_gauge", "ammeter_gauge", "behaviour_gauge"):
            with self.subTest(name):
                status, report = self.soak(name)
                self.assertEqual((status, report["findings"]), (0, []))
                self.assertEqual(report["frames"], FRAMES)
                self.assertEqual(report["seed"], "0x0000000000000001")
                # Every frame calls the five frame routines; the frame's own row counts the frames.
                for routine in ("frame", "GaugeQuery", "GaugeInitialize", "GaugeUpdate", "GaugeGenerate", "GaugeDraw"):
                    self.assertEqual(self.routine(report, routine)["calls"], FRAMES, routine)
                for routine in ("GaugeInstall", "GaugeKill"):
                    self.assertEqual(self.routine(report, routine)["calls"], 1, routine)
                # A sample every simulated minute, the first at the start, one more at the end.
                self.assertEqual(len(report["samples"]), 11)
                for row in report["routines"]:
                    self.assertEqual(row["module_hitches"], 0, row["routine"])
                    self.assertEqual(sum(row["histogram"]), row["calls"], row["routine"])
                    self.assertLessEqual(row["median_seconds"], row["p99_seconds"])
                    self.assertLessEqual(row["p99_seconds"], row["p999_seconds"])
                    self.assertLessEqual(row["p999_seconds"], row["max_seconds"])

    def test_a_draw_slow_every_64_frames_fails_naming_the_draw_routine(self):
        status, report = self.soak("behaviour_gauge_slow_draw_every_64")
        self.assertEqual(status, 1)
        self.assertEqual(report["status"], 1)
        # 12000 frames: the 64th, 128th, ... 11968th, 187 of them, each slow again when made once more.
        draw = self.routine(report, "GaugeDraw")
        # (A sound draw slow twice running on a busy machine would add one.)
        self.assertGreaterEqual(draw["module_hitches"], 187)
        self.assertLess(draw["module_hitches"], 187 + 5)
        self.assertGreater(draw["p99_seconds"], report["budget_seconds"])
        failures = [f["text"] for f in report["findings"] if f["severity"] == "failure"]
        self.assertTrue(any(text.startswith("GaugeDraw: ") for text in failures), failures)
        # The frames that held them are hitches of the frame too.
        self.assertGreaterEqual(self.routine(report, "frame")["module_hitches"], 187)
        first = [h for h in report["hitches"] if h["owner"] == "module"][0]
        # The 64th frame begins 63 frames, 3.15 simulated seconds, into the flight.
        self.assertEqual((first["routine"], first["flight_seconds"]), ("GaugeDraw", 63 / 20))
        self.assertGreater(first["repeat_seconds"], report["budget_seconds"])

    def test_a_draw_slow_once_warns(self):
        status, report = self.soak("behaviour_gauge_slow_draw_once")
        self.assertEqual(status, 0)
        self.assertEqual(self.routine(report, "GaugeDraw")["module_hitches"], 1)
        [warning] = [f for f in report["findings"] if f["text"].startswith("GaugeDraw: ")]
        self.assertEqual(warning["severity"], "warning")
        self.assertFalse([f for f in report["findings"] if f["severity"] == "failure"])
        [hitch] = [h for h in report["hitches"] if h["owner"] == "module"]
        # The 100th frame: 99 frames into the flight.
        self.assertEqual((hitch["routine"], hitch["flight_seconds"]), ("GaugeDraw", 99 / 20))

    def test_what_a_draw_keeps_grows_along_the_flight(self):
        """Each build's draw keeps something and never gives it back; the flight's fitted growth and
        verdict say what, and for memory when a 32-bit host runs out of it."""
        mebibyte = 1024 * 1024
        kept_object = "handles" if self.tool.suffix == ".dll" else "open files"
        # (module, flight, status, severity of the resource's finding, resource, its growth per
        # flight hour, how near the fitted line comes to it)
        cases = [
            # 16 KiB a frame at 20 frames a second: 1125 MiB an hour, 2 GiB used up in 1.8 hours.
            ("behaviour_gauge_draw_keeps_memory", FLIGHT, 1, "failure", "private bytes", 16 * 1024 * 20 * 3600, 0.05),
            # One in 1000 draws: 72 an hour.
            ("behaviour_gauge_draw_keeps_handles", FLIGHT, 0, "warning", kept_object, 72, 0.05),
            # One in 10000 draws: 7.2 an hour, in steps a line meets only roughly over an hour.
            ("behaviour_gauge_draw_keeps_threads", "1h", 0, "warning", "threads", 7.2, 0.15),
        ]
        for module, flight, status, severity, resource, per_hour, nearness in cases:
            with self.subTest(module):
                got_status, report = self.soak(module, flight=flight)
                self.assertEqual(got_status, status)
                [growth] = [g for g in report["growth"] if g["resource"] == resource]
                self.assertAlmostEqual(growth["per_hour"] / per_hour, 1, delta=nearness)
                # Memory is told once, by the figure that runs out soonest: the address space where
                # the allocator reserves ahead of what it commits (Windows), else the private bytes.
                memory = resource == "private bytes"
                told_by = ("private bytes grow", "address space grows") if memory else (resource + " grow",)
                findings = [f for f in report["findings"] if f["text"].startswith(told_by)]
                self.assertEqual([f["severity"] for f in findings], [severity], report["findings"])
                if memory:
                    hours = 2048 * mebibyte / per_hour
                    self.assertAlmostEqual(growth["hours_to_exhaustion"], hours, delta=0.1)
                    told = float(re.search(r"used up after ([0-9.]+) hours$", findings[0]["text"]).group(1))
                    self.assertLessEqual(told, round(hours, 1) + 0.1)

    def test_a_rule_the_module_breaks_every_frame_is_told_once(self):
        # The needle's callback refreshes a binding it never bound: every frame, 12000 times in all.
        status, report = self.soak("behaviour_gauge_refreshes_unbound")
        self.assertEqual(status, 1)
        [finding] = [f for f in report["findings"] if f["text"].startswith("services.refresh-bound: ")]
        self.assertEqual(finding["severity"], "failure")
        self.assertEqual([f for f in report["findings"] if f is not finding], [])

    def test_the_same_seed_flies_the_same_flight(self):
        _, first = self.soak("behaviour_gauge", "--seed", "5")
        _, again = self.soak("behaviour_gauge", "--seed", "5", "--call-budget", "1")
        _, other = self.soak("behaviour_gauge", "--seed", "6")
        self.assertEqual(first["inputs_digest"], again["inputs_digest"])
        self.assertNotEqual(first["inputs_digest"], other["inputs_digest"])
        calls = lambda report: [(row["routine"], row["calls"]) for row in report["routines"]]
        self.assertEqual(calls(first), calls(again))
        # The pointer's presses and moves fall elsewhere with another seed.
        self.assertNotEqual(calls(first), calls(other))
        # The same on every target: the Linux and the Windows build fly this very flight.
        _, quadrant = self.soak("quadrant_gauge")
        self.assertEqual(quadrant["inputs_digest"], "0x51e7db7e11442c7d")

    def test_a_module_that_crashes_mid_flight_is_one_line(self):
        status, out, err = self.tool.run("soak", self.tool.module("behaviour_gauge_query_before_init"), "--flight", "1m", "--seed", "1")
        self.assertEqual(status, 1, err)
        self.assertEqual(out, "")
        lines = [line for line in err.splitlines() if line.startswith("gauge_preview: ")]
        self.assertEqual(len(lines), 1, err)
        self.assertIn("query routine", lines[0])

    def test_the_text_report_names_every_routine(self):
        status, out, err = self.tool.run("soak", self.tool.module("behaviour_gauge"), "--flight", "1m", "--seed", "1")
        self.assertEqual(status, 0, err)
        for routine in ("frame", "GaugeQuery", "GaugeInitialize", "GaugeUpdate", "GaugeGenerate", "GaugeDraw", "GaugeInstall", "GaugeKill"):
            self.assertRegex(out, r"(?m)^%s +1?\d+ " % routine)

    def test_a_wrong_command_line_is_status_2(self):
        module = self.tool.module("behaviour_gauge")
        # The command line's every edge is read in-process (command_line_test.cpp); here, that the
        # program answers a wrong one with status 2.
        for arguments in (["soak"], [module, "--rate", "0"], [module, "--format", "xml"], [module, "--speed", "2"]):
            with self.subTest(arguments):
                status, _, err = self.tool.run(*(arguments if arguments[0] == "soak" else ["soak"] + arguments))
                self.assertEqual(status, 2, err)
                self.assertRegex(err.splitlines()[0], r"^gauge_preview: .*\S", err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", required=True)
    parser.add_argument("--suffix", required=True)
    parser.add_argument("--tool", nargs=argparse.REMAINDER, required=True)
    options = parser.parse_args()
    SoakCommand.tool = Tool(options.tool, options.modules, options.suffix)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(SoakCommand)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
