#!/usr/bin/env python3
"""A trace of `gauge_preview render --trace` opened in a timeline viewer that runs locally (the
speedscope page, fetched by fetch_trace_viewer.cmake), in headless Chromium: the viewer reads the file,
and its table of calls names the gauge routines and the services they called. A screenshot of each
gauge's timeline goes to SCREENSHOTS.

    trace_viewer_test.py --viewer DIR --modules DIR --suffix .so|.dll --screenshots DIR --tool COMMAND..."""

import argparse
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

# What the viewer must list of each gauge's render: its routines and the services they called.
CALLS = {
    "quadrant_gauge": ["GaugeInstall", "InstallElements", "InstallMouseAreas", "RegisterMouseAreas", "GaugeKill",
                       "UnregisterMouseAreas", "ReleaseElements"],
    "ammeter_gauge": ["GaugeInstall", "InstallElements", "BindVar", "InstallMouseAreas", "RegisterMouseAreas",
                      "the needle callback", "RefreshVar", "the icon callback", "GaugeKill", "UnregisterMouseAreas",
                      "ReleaseElements"],
}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


class TraceViewer(unittest.TestCase):
    options = None

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.site = os.path.join(cls.folder.name, "site")
        shutil.copytree(os.path.join(cls.options.viewer, "package", "dist", "release"), cls.site)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=cls.site))
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        browser_options = webdriver.ChromeOptions()
        browser_options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         f"--user-data-dir={cls.folder.name}/profile", "--window-size=1500,700"]:
            browser_options.add_argument(argument)
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=browser_options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        cls.folder.cleanup()

    def test_the_viewer_opens_each_gauges_render_trace(self):
        os.makedirs(self.options.screenshots, exist_ok=True)
        for name, calls in CALLS.items():
            with self.subTest(name):
                module = os.path.join(self.options.modules, name + self.options.suffix)
                done = subprocess.run(self.options.tool + ["render", module, "--out", os.path.join(self.folder.name, name + ".png"),
                                                           "--trace", os.path.join(self.site, name + ".json")],
                                      stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace", timeout=300)
                self.assertEqual(done.returncode, 0, done.stderr)

                # A page whose address differs only after the '#' would not load again.
                self.browser.get("about:blank")
                self.browser.get(f"http://127.0.0.1:{self.server.server_port}/index.html#profileURL={name}.json&title={name}")
                wait = WebDriverWait(self.browser, 30)
                wait.until(lambda browser: browser.title == name + " - speedscope")
                # The table of calls is text: every routine and service of the render is in it.
                view_tab = lambda label: wait.until(lambda browser: browser.find_element(By.XPATH, f"//*[contains(text(),'{label}')]"))
                view_tab("Sandwich").click()
                wait.until(lambda browser: "GaugeInstall" in browser.find_element(By.TAG_NAME, "body").text)
                listed = self.browser.find_element(By.TAG_NAME, "body").text
                for call in calls:
                    self.assertIn(call, listed)
                # The timeline itself, for the eye.
                view_tab("Time Order").click()
                self.browser.save_screenshot(os.path.join(self.options.screenshots, name + ".png"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--modules", required=True)
    parser.add_argument("--suffix", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--tool", nargs=argparse.REMAINDER, required=True)
    TraceViewer.options = parser.parse_args()
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(TraceViewer)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
