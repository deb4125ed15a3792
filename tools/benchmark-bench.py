#!/usr/bin/python3
"""Times the bench (`gauge_preview serve`) on the throttle quadrant from a client on 127.0.0.1:
the round trip from a point to the new frame (POST /api/point, then GET /api/frame.png, on one
kept-open connection), and a frame alone, each over 1,000 requests; prints the median and the
99th percentile of each build given, side by side. A benchmark, not a test: it checks only that
every request succeeds.

Usage: tools/benchmark-bench.py [BIN_FOLDER...]   (build/linux-i386/bin unless given)
A folder that holds gauge_preview.exe is a Windows build: its tool serves the DLL under Wine,
through tools/wine-run.sh with the build's own Wine prefix (BIN_FOLDER/../wineprefix).
"""

import http.client
import json
import os
import re
import statistics
import subprocess
import sys
import time

REQUESTS = 1000


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def timed(connection, count, requests):
    samples = []
    for i in range(count):
        start = time.perf_counter()
        for method, path, body in requests(i):
            headers = {"Content-Type": "application/json"} if body else {}
            connection.request(method, path, body=json.dumps(body) if body else None, headers=headers)
            response = connection.getresponse()
            response.read()
            if response.status != 200:
                raise SystemExit(f"{method} {path}: status {response.status}")
        samples.append((time.perf_counter() - start) * 1000)
    return samples


def measure(here, folder):
    """(point then frame, frame alone): the samples of each, in milliseconds."""
    windows = os.path.exists(os.path.join(folder, "gauge_preview.exe"))
    if windows:
        prefix = os.path.join(os.path.abspath(folder), "..", "wineprefix")
        command = [os.path.join(here, "wine-run.sh"), prefix, os.path.join(folder, "gauge_preview.exe"), "serve",
                   os.path.join(folder, "quadrant_gauge.dll")]
    else:
        command = [os.path.join(folder, "gauge_preview"), "serve", os.path.join(folder, "quadrant_gauge.so")]
    server = subprocess.Popen([*command, "--link", "0x1011C=128"], stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            raise SystemExit(f"{folder}: the bench did not start: {line!r}")
        connection = http.client.HTTPConnection("127.0.0.1", int(match.group(1)), timeout=60)
        timed(connection, 50, lambda i: [("GET", "/api/frame.png", None)])  # warm-up
        # Up and down the left throttle's column, so that every frame shows the lever moved.
        point_then_frame = timed(connection, REQUESTS, lambda i: [
            ("POST", "/api/point", {"x": 100, "y": 238 + (i * 7) % 162}), ("GET", "/api/frame.png", None)])
        frame_alone = timed(connection, REQUESTS, lambda i: [("GET", "/api/frame.png", None)])
        connection.close()
    finally:
        server.terminate()
        server.wait(timeout=60)
    return point_then_frame, frame_alone


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folders = sys.argv[1:] or [os.path.join(here, "..", "build", "linux-i386", "bin")]
    print(f"over {REQUESTS} requests each, in milliseconds: median / 99th percentile")
    print(f"  {'build':50s} {'point to new frame':>20s} {'frame alone':>20s}")
    for folder in folders:
        cells = [f"{statistics.median(samples):7.2f} / {percentile(samples, 0.99):7.2f}" for samples in measure(here, folder)]
        print(f"  {folder:50s} {cells[0]:>20s} {cells[1]:>20s}", flush=True)


if __name__ == "__main__":
    main()
