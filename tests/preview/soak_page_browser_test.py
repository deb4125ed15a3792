"""The soak's HTML page in a real browser: Debian's headless Chromium, driven by Selenium through
chromedriver, opens the page from its file. The page must read as XML, fetch nothing, log no
error, and draw every plot with a size and marks inside it; a screenshot of the top of the page
and one of the whole page are saved in SCREENSHOT_FOLDER, named after the page's file.

Usage: soak_page_browser_test.py PAGE SCREENSHOT_FOLDER
"""
import os
import pathlib
import sys
import tempfile
import unittest
import xml.etree.ElementTree

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PAGE = SCREENSHOTS = None
WIDTH, HEIGHT = 1400, 1100
TALLEST = 16000  # the longest whole-page screenshot taken, in pixels


class SoakPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.profile = tempfile.TemporaryDirectory()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         f"--user-data-dir={cls.profile.name}", f"--window-size={WIDTH},{HEIGHT}"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        cls.browser.get(pathlib.Path(PAGE).resolve().as_uri())

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.profile.cleanup()

    def test_the_page_reads_as_xml(self):
        root = xml.etree.ElementTree.parse(PAGE).getroot()
        self.assertEqual(root.tag, "html")
        self.assertEqual([element for element in root.iter("script")], [])

    def test_nothing_is_fetched_and_nothing_goes_wrong(self):
        fetched = self.browser.execute_script(
            "return performance.getEntriesByType('resource').map(entry => entry.name)")
        self.assertEqual(fetched, [])
        errors = [entry for entry in self.browser.get_log("browser") if entry["level"] in ("SEVERE", "ERROR")]
        self.assertEqual(errors, [])

    def test_every_plot_is_drawn(self):
        plots = self.browser.find_elements(By.CSS_SELECTOR, "svg.plot")
        self.assertGreater(len(plots), 0)
        for plot in plots:
            kind = plot.get_attribute("data-plot")
            with self.subTest(plot=plot.get_attribute("aria-label")):
                self.assertGreater(plot.size["width"], 0)
                self.assertGreater(plot.size["height"], 0)
                # The marks the report's numbers made, each drawn with a size: lines and bars
                # extent along at least one axis, points both.
                marks = self.browser.execute_script("""
                    return [...arguments[0].querySelectorAll('polyline, rect.bar, circle, line.level')].map(mark => {
                        const box = mark.getBBox();
                        return [box.width, box.height];
                    });""", plot)
                self.assertGreater(len(marks), 0, kind)
                self.assertTrue(all(width > 0 or height > 0 for width, height in marks), kind)
                # Tick labels and axis labels laid out as text of a readable size.
                labels = self.browser.execute_script("""
                    return [...arguments[0].querySelectorAll('text.tick-label, text.axis-label')].map(text => {
                        const box = text.getBBox();
                        return box.width > 0 && box.height >= 8;
                    });""", plot)
                self.assertGreaterEqual(len(labels), 6, kind)
                self.assertTrue(all(labels), kind)

    def test_screenshots(self):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        name = pathlib.Path(PAGE).stem
        self.assertTrue(self.browser.save_screenshot(os.path.join(SCREENSHOTS, f"{name}.png")))
        height = self.browser.execute_script("return document.documentElement.scrollHeight")
        self.browser.set_window_size(WIDTH, min(height + 200, TALLEST))
        try:
            self.assertTrue(self.browser.save_screenshot(os.path.join(SCREENSHOTS, f"{name}_whole.png")))
        finally:
            self.browser.set_window_size(WIDTH, HEIGHT)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    PAGE, SCREENSHOTS = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
