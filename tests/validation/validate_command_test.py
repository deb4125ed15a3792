#!/usr/bin/env python3
"""`gauge_preview validate` as a gauge author and a CI system use it: on sound modules, built our
way and the way other authors build theirs, and on modules built wrong on purpose. The results are
read by check id and outcome, never by wording: the JSON report against its documented schema,
the JUnit report with a JUnit reader, and the text report line by line.

    validate_command_test.py --modules DIR --suffix .so|.dll --tool COMMAND...

COMMAND runs the tool (under Wine for the Windows program), so each start costs seconds there: the
cases share a few runs of the tool over many modules at once."""

import argparse
import hashlib
import json
import os
import re
import sys
import tempfile
import unittest

import jsonschema
import junitparser

from tool_under_test import Tool

SCHEMA = os.path.join(os.path.dirname(__file__), "..", "..", "tools", "preview", "validation", "validate_report.schema.json")
PHASES = ["file", "loaded", "install", "behaviour"]

# The sound modules: every check passes, none warns, none is skipped.
SOUND = ["quadrant_gauge", "ammeter_gauge", "tiny_gauge", "twin_gauge", "runtime_gauge", "behaviour_gauge", "many_gauges_4"]
# Each broken module: the checks that fail, and those that warn; every other check passes, or is
# skipped because a blocking check before it failed.
BROKEN = {
    "tiny_gauge_no_version": {"warn": {"resources.version-block"}},
    "tiny_gauge_extra_export": {"fail": {"exports.only-two"}},
    "tiny_gauge_open_parent": {"fail": {"mouse.structure"}},
    "broken_gauge_tree_loop": {"fail": {"elements.no-loop"}},
    "broken_gauge_crashing_install": {"fail": {"install.returns"}},
    "broken_gauge_endless_install": {"fail": {"install.returns"}},
    "wrong_convention_gauge": {"fail": {"install.returns"}},
    # The throttle quadrant computed in x87 registers: a lever setting depends on the host's precision.
    "quadrant_gauge_x87": {"fail": {"calls.precision-independent"}},
    # The behaviour gauge, once per fault of its code (behaviour_gauge.cpp).
    # Zero times infinity is its own fault; NaN times anything is NaN handed on.
    "behaviour_gauge_nan_needle": {"fail": {"callbacks.needle-number"},
                                   "warn": {"callbacks.needle-in-calibration", "callbacks.needle-nan-passed"}},
    "behaviour_gauge_past_calibration": {"warn": {"callbacks.needle-in-calibration"}},
    "behaviour_gauge_single_precision": {"fail": {"calls.x87-control"}},
    "behaviour_gauge_mxcsr": {"fail": {"calls.mxcsr"}},
    "behaviour_gauge_callee_saved": {"fail": {"calls.callee-saved"}},
    # A sound install, and a mouse handler of the other calling convention than the host's.
    "behaviour_gauge_handler_convention": {"fail": {"calls.calling-convention"}},
    "behaviour_gauge_direction_flag": {"fail": {"calls.direction-flag"}},
    "behaviour_gauge_x87_stack": {"fail": {"calls.x87-stack"}},
    # The lifecycle sequences call the callback too, and the records must stay as built there.
    "behaviour_gauge_writes_header": {"fail": {"records.unchanged", "lifecycle.table-swap"}},
    "behaviour_gauge_modifies_input": {"fail": {"records.unchanged", "callbacks.input-unchanged"}},
    "behaviour_gauge_not_repeatable": {"fail": {"callbacks.repeatable"}},
    "behaviour_gauge_icon_fraction": {"fail": {"callbacks.icon-index"}},
    # Every sequence that kills the gauge finds the list still registered.
    "behaviour_gauge_kill_keeps_list": {"fail": {"services.kill-undoes-install", "lifecycle.install-twice", "lifecycle.cycles",
                                                 "lifecycle.table-swap", "lifecycle.thread"}},
    "behaviour_gauge_wrong_root": {"fail": {"services.element-root"}},
    "behaviour_gauge_binds_element_input": {"fail": {"services.bindings"}},
    "behaviour_gauge_refreshes_unbound": {"fail": {"services.refresh-bound"}},
    "behaviour_gauge_event_from_draw": {"fail": {"services.events-from-handlers"}},
    "behaviour_gauge_event_from_callback": {"warn": {"services.events-from-callbacks"}},
    "behaviour_gauge_service_from_init": {"fail": {"services.none-from-entry"}},
    "behaviour_gauge_keeps_table": {"fail": {"lifecycle.table-swap"}},
    "behaviour_gauge_keeps_table_once": {"fail": {"lifecycle.table-swap"}},
    # One kill in a hundred leaves the list registered: only the thousand cycles meet it (the cost
    # checks' cycles meet it too, but judge only time and memory).
    "behaviour_gauge_kill_keeps_list_rarely": {"fail": {"lifecycle.cycles"}},
    # The icon's picture kept in the host's service table: loaded again, the second callback starts
    # with another result.
    "behaviour_gauge_state_outlives_load": {"fail": {"lifecycle.reload"}},
    "behaviour_gauge_slow_callback": {"warn": {"cost.call-budget"}},
    "behaviour_gauge_nan_passed": {"warn": {"callbacks.needle-nan-passed"}},
    # One gauge of four writes another's header: the sweep and the sequences that call it see it.
    "many_gauges_4_writes_other_gauge": {"fail": {"records.unchanged", "lifecycle.table-swap"}},
    # The same value every call: only the file tells what the header held as built, and the change
    # is told once, by the calls that first made it.
    "behaviour_gauge_writes_header_same": {"fail": {"records.unchanged"}},
    "behaviour_gauge_load_single_precision": {"fail": {"load.process-state"}},
    "behaviour_gauge_unload_round_to_zero": {"fail": {"unload.process-state"}},
    # The thread its install starts runs on after the kill: the reload is skipped rather than
    # pulling the module's code from under it.
    "behaviour_gauge_thread_outlives_kill": {"fail": {"lifecycle.threads-end"}},
    # Its clean-up code calls a service as the reload unloads it.
    "behaviour_gauge_service_at_unload": {"fail": {"services.inside-host-calls"}},
}
TIME_LIMIT = "3"
# Under Wine on qemu, a fault in a loaded machine now and then takes Wine's own fault handling down
# with the process, and Wine then reports it ended with exit code 0: the same finding, in the same
# routine, told as the end of the process.
CRASHED_IN_INSTALL = r"(crashed the host \(|ended the host process \(exit code 0\) ).*in its install routine"


def checks_by_id(module_report):
    return {check["id"]: check for check in module_report["checks"]}


class ValidateCommand(unittest.TestCase):
    tool = None
    windows = False

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="validate_test_")
        cls.sound = SOUND + (["quadrant_gauge_msvc", "ammeter_gauge_msvc"] if cls.windows else [])
        cls.broken = dict(BROKEN)
        # A library of the module's own that is not where the loader looks: on Windows the loader
        # would search for it, and does not find it; a shared object may need none at all.
        cls.broken["absent_library_gauge"] = {"fail": {"file.libraries-found" if cls.windows else "file.self-contained"}}
        # A needle callback that takes the stack as 16-byte aligned at the call: sound where the
        # system promises that (Linux); on Windows it gets a run of its own (below).
        if not cls.windows:
            cls.sound.append("behaviour_gauge_needs_aligned_stack")
        cls.names = cls.sound + list(cls.broken)
        report = os.path.join(cls.folder, "report.json")
        cls.status, cls.out, cls.err = cls.tool.run("validate", *[cls.tool.module(n) for n in cls.names], "--format", "json",
                                                    "--out", report, "--time-limit", TIME_LIMIT)
        with open(report, encoding="utf-8") as file:
            cls.document = json.load(file)
        cls.listed = cls.tool.run("validate", "--list")

    def report_of(self, name):
        for module in self.document["modules"]:
            if module["path"] == self.tool.module(name):
                return module
        self.fail("no report for " + name)

    def test_list_names_every_check_once_in_phase_order(self):
        status, out, err = self.listed
        self.assertEqual(status, 0, err)
        rows = [re.split(r"\s{2,}", line.strip(), maxsplit=3) for line in out.splitlines()]
        ids = [row[0] for row in rows]
        self.assertEqual(len(ids), len(set(ids)))
        self.assertTrue(all(re.fullmatch(r"[a-z0-9-]+(\.[a-z0-9-]+)+", i) for i in ids), ids)
        phases = [PHASES.index(row[1]) for row in rows]
        self.assertEqual(phases, sorted(phases))
        self.assertTrue(all(row[2] in ("blocking", "failure", "warning") and row[3] for row in rows), rows)
        # The report lists the same checks in the same order.
        self.assertEqual([c["id"] for c in self.report_of("quadrant_gauge")["checks"]], ids)

    def test_report_follows_the_schema_and_names_each_file_by_its_digest(self):
        with open(SCHEMA, encoding="utf-8") as file:
            jsonschema.validate(self.document, json.load(file))
        self.assertEqual(self.status, 1, self.err)
        self.assertFalse(self.document["passed"])
        self.assertEqual([m["path"] for m in self.document["modules"]], [self.tool.module(n) for n in self.names])
        for module in self.document["modules"]:
            with open(module["path"], "rb") as file:
                self.assertEqual(module["sha256"], hashlib.sha256(file.read()).hexdigest(), module["path"])
            outcomes = [c["outcome"] for c in module["checks"]]
            self.assertEqual(module["counts"], {o: outcomes.count(o) for o in ("pass", "fail", "warn", "skip")})

    def test_sound_modules_pass_every_check_without_a_warning(self):
        for name in self.sound:
            with self.subTest(name):
                module = self.report_of(name)
                self.assertTrue(module["passed"])
                self.assertEqual({c["id"]: c["outcome"] for c in module["checks"] if c["outcome"] != "pass"}, {})

    def test_each_broken_module_fails_exactly_the_checks_of_its_fault(self):
        for name, expected in self.broken.items():
            with self.subTest(name):
                module = self.report_of(name)
                checks = module["checks"]
                self.assertEqual({c["id"] for c in checks if c["outcome"] == "fail"}, expected.get("fail", set()))
                self.assertEqual({c["id"] for c in checks if c["outcome"] == "warn"}, expected.get("warn", set()))
                self.assertEqual(module["passed"], not expected.get("fail"))
                for check in checks:
                    if check["outcome"] in ("fail", "warn"):
                        self.assertTrue(check["reasons"], check)
                # A blocking failure skips every check of the phases after it, each with its reason.
                failed = [c for c in checks if c["outcome"] == "fail" and c["severity"] == "blocking"]
                if failed:
                    last = PHASES.index(failed[0]["phase"])
                    later = [c for c in checks if PHASES.index(c["phase"]) > last]
                    self.assertTrue(all(c["outcome"] == "skip" and c["reasons"] for c in later), later)

    def test_a_module_that_crashes_or_hangs_fails_the_one_check_it_was_in(self):
        for name, words in [("broken_gauge_crashing_install", CRASHED_IN_INSTALL),
                            ("broken_gauge_endless_install", "did not finish its install routine within " + TIME_LIMIT + " s")]:
            with self.subTest(name):
                checks = checks_by_id(self.report_of(name))
                self.assertRegex("\n".join(checks["install.returns"]["reasons"]), words)
                # The checks before it ran in the worker the module brought down, or before it.
                self.assertEqual(checks["load.records-in-place"]["outcome"], "pass")

    def test_a_module_in_the_wrong_calling_convention_is_told_so(self):
        reasons = "\n".join(checks_by_id(self.report_of("wrong_convention_gauge"))["install.returns"]["reasons"])
        convention = "__stdcall" if self.windows else "the C convention"
        self.assertIn("GaugeInstall does not use the host's calling convention (" + convention + ")", reasons)

    def test_a_nan_handed_on_names_its_variable_and_fails_only_a_strict_run(self):
        name = "behaviour_gauge_nan_passed"
        reasons = "\n".join(checks_by_id(self.report_of(name))["callbacks.needle-nan-passed"]["reasons"])
        self.assertRegex(reasons, r"handed on from variable 5\b")
        for strict in (False, True):
            with self.subTest(strict=strict):
                status, _, err = self.tool.run("validate", self.tool.module(name), *(["--strict"] if strict else []))
                self.assertEqual(status, 1 if strict else 0, err)

    def test_a_change_of_the_process_names_what_changed_and_when(self):
        for name, check, change in (("behaviour_gauge_load_single_precision", "load.process-state", r"^loading it: .*x87 control word .* to 0x007f$"),
                                    ("behaviour_gauge_unload_round_to_zero", "unload.process-state", r"^unloading it: .*x87 control word .* to 0x0f7f$")):
            with self.subTest(name):
                reasons = "\n".join(checks_by_id(self.report_of(name))[check]["reasons"])
                self.assertRegex(reasons, re.compile(change, re.M))

    def test_a_callback_that_takes_16_byte_stack_alignment_for_granted_fails_only_where_4_is_promised(self):
        # Alone on Windows: under Wine on qemu a fault caught after another thread has run in the
        # process takes Wine's own fault handling down, and the lifecycle checks of the modules
        # before it start threads.
        name = "behaviour_gauge_needs_aligned_stack"
        status, out, err = self.tool.run("validate", self.tool.module(name), "--format", "json", "--time-limit", TIME_LIMIT)
        module = json.loads(out)["modules"][0]
        failed = {c["id"] for c in module["checks"] if c["outcome"] != "pass"}
        self.assertEqual(failed, {"calls.stack-alignment"} if self.windows else set(), err)
        self.assertEqual(status, 1 if self.windows else 0, err)
        if self.windows:
            reasons = "\n".join(checks_by_id(module)["calls.stack-alignment"]["reasons"])
            # The alignments it crashed at, and the one it returned at.
            self.assertRegex(reasons, r"needle callback.* 4, 8 and 12 bytes past a 16-byte boundary.* 0 bytes past one")

    def test_a_thread_left_running_is_named_by_the_routine_it_appeared_in_and_keeps_the_module_loaded(self):
        checks = checks_by_id(self.report_of("behaviour_gauge_thread_outlives_kill"))
        reasons = "\n".join(checks["lifecycle.threads-end"]["reasons"])
        self.assertRegex(reasons, r"started in GaugeInstall is still running after GaugeKill returned")
        self.assertRegex(reasons, r"started in GaugeInstall is still running after Linkage's deinit routine returned")
        # Windows names the start address, in the module's code; Linux keeps it from the host.
        self.assertRegex(reasons, r"into the module, in its code" if self.windows else r"where it starts the system tells no one")
        reload = checks["lifecycle.reload"]
        self.assertEqual(reload["outcome"], "skip")
        self.assertIn("lifecycle.threads-end", "\n".join(reload["reasons"]))

    def test_a_service_called_by_clean_up_code_is_named_with_where_it_came_from(self):
        reasons = "\n".join(checks_by_id(self.report_of("behaviour_gauge_service_at_unload"))["services.inside-host-calls"]["reasons"])
        self.assertRegex(reasons, r"SendEvent was called from the module's clean-up code, while the system loader unloaded it")

    def test_a_library_the_loader_does_not_find_is_named(self):
        check = "file.libraries-found" if self.windows else "file.self-contained"
        reasons = "\n".join(checks_by_id(self.report_of("absent_library_gauge"))[check]["reasons"])
        self.assertIn("absent_helper" + self.tool.suffix, reasons)

    def test_included_checks_alone_are_reported_and_still_wait_for_the_blocking_ones_before_them(self):
        status, out, err = self.tool.run("validate", self.tool.module("broken_gauge_tree_loop"), self.tool.module("tiny_gauge"),
                                         "--include", r"^install\.", "--exclude", "elements-taken", "--format", "json")
        self.assertEqual(status, 0, err)  # the failed check is not among those reported
        document = json.loads(out)
        loop, tiny = document["modules"]
        ids = [c["id"] for c in loop["checks"]]
        self.assertTrue(ids and all(i.startswith("install.") and i != "install.elements-taken" for i in ids), ids)
        self.assertTrue(all(c["outcome"] == "skip" and "elements.no-loop" in c["reasons"][0] for c in loop["checks"]))
        self.assertTrue(all(c["outcome"] == "pass" for c in tiny["checks"]))

    def test_junit_report_has_a_suite_per_module_and_a_case_per_check(self):
        names = ["tiny_gauge", "broken_gauge_tree_loop", "tiny_gauge_no_version"]
        report = os.path.join(self.folder, "report.xml")
        for strict in (False, True):
            with self.subTest(strict=strict):
                status, _, err = self.tool.run("validate", *[self.tool.module(n) for n in names], "--format", "junit",
                                               "--out", report, *(["--strict"] if strict else []))
                self.assertEqual(status, 1, err)
                suites = list(junitparser.JUnitXml.fromfile(report))
                self.assertEqual([s.name for s in suites], [self.tool.module(n) for n in names])
                for suite, name in zip(suites, names):
                    expected = self.report_of(name)["checks"]
                    cases = list(suite)
                    self.assertEqual([c.name for c in cases], [c["id"] for c in expected])
                    failing = {c["id"] for c in expected if c["outcome"] == "fail" or (strict and c["outcome"] == "warn")}
                    skipped = {c["id"] for c in expected if c["outcome"] == "skip"}
                    self.assertEqual({c.name for c in cases if any(isinstance(r, junitparser.Failure) for r in c.result)}, failing)
                    self.assertEqual({c.name for c in cases if any(isinstance(r, junitparser.Skipped) for r in c.result)}, skipped)
                    self.assertEqual(suite.failures, len(failing))
                    self.assertEqual(suite.skipped, len(skipped))

    def test_text_report_has_a_line_per_check_and_a_summary_per_module(self):
        names = ["tiny_gauge", "tiny_gauge_no_version"]
        for strict, expected_status in ((False, 0), (True, 1)):
            with self.subTest(strict=strict):
                status, out, err = self.tool.run("validate", *[self.tool.module(n) for n in names], *(["--strict"] if strict else []))
                self.assertEqual(status, expected_status, err)
                lines = out.splitlines()
                for name in names:
                    checks = self.report_of(name)["checks"]
                    start = lines.index("module " + self.tool.module(name))
                    marks = [l for l in lines[start + 1:] if not l.startswith((" ", "call times"))][:len(checks) + 1]
                    expected_marks = {"pass": "pass", "fail": "FAIL", "warn": "warn", "skip": "skip"}
                    self.assertEqual(marks[:-1], [expected_marks[c["outcome"]] + "  " + c["id"] for c in checks])
                    counts = self.report_of(name)["counts"]
                    self.assertEqual(marks[-1], "%s: %d passed, %d failed, %d warned, %d skipped" % (
                        self.tool.module(name), counts["pass"], counts["fail"], counts["warn"], counts["skip"]))

    def test_a_wrong_command_line_gets_status_2(self):
        for arguments in (["validate"], ["validate", "--list", self.tool.module("tiny_gauge")],
                          ["validate", self.tool.module("tiny_gauge"), "--format", "xml"],
                          ["validate", self.tool.module("tiny_gauge"), "--include", "("]):
            with self.subTest(arguments):
                status, _, err = self.tool.run(*arguments)
                self.assertEqual(status, 2, err)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--modules", required=True)
    parser.add_argument("--suffix", required=True)
    parser.add_argument("--tool", nargs=argparse.REMAINDER, required=True)
    options = parser.parse_args()
    ValidateCommand.tool = Tool(options.tool, options.modules, options.suffix)
    ValidateCommand.windows = options.suffix == ".dll"
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(ValidateCommand)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
