"""What the bench's tests share: the tool as its build runs it, starting `gauge_preview serve` on a
free port of 127.0.0.1, talking to its API, and ending it again. Every request goes to 127.0.0.1
only.

Each bench test takes TOOL BIN_FOLDER [ITS OWN...] [-- EMULATOR...]: the Linux build's tool runs
as it is, the Windows build's under the emulator its build runs Windows programs with
(tools/wine-run.sh and the build's Wine prefix), which CTest gives after "--"."""
import contextlib
import http.client
import json
import os
import queue
import re
import subprocess
import sys
import threading

URL_LINE = re.compile(r'^gauge_preview: serving "(.*)" at http://127\.0\.0\.1:(\d+)/$')


class Tool:
    """gauge_preview as its build runs it, and the folder of the modules built beside it."""

    def __init__(self, program, bin_folder, emulator):
        self.program, self.bin, self.emulator = os.path.abspath(program), bin_folder, emulator
        self.windows = self.program.endswith(".exe")
        # A Windows program under Wine takes seconds to start, twice over with its worker.
        self.start_timeout = 180 if self.windows else 60

    def command(self, *arguments):
        return [*self.emulator, self.program, *arguments]

    def module(self, name):
        """The path of a built module, by its name without the file type."""
        return os.path.join(self.bin, name + (".dll" if self.windows else ".so"))

    def run(self, *arguments, timeout=120):
        return subprocess.run(self.command(*arguments), capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)


def tool_from_command_line():
    """The Tool and the test's own arguments, taken from sys.argv, which is left to unittest."""
    arguments = sys.argv[1:]
    split = arguments.index("--") if "--" in arguments else len(arguments)
    del sys.argv[1:]
    return Tool(arguments[0], arguments[1], arguments[split + 1:]), arguments[2:split]


class Bench:
    """A running `gauge_preview serve MODULE OPTIONS...`; a context manager that ends it."""

    def __init__(self, tool, module, *options, environment=None, folder=None):
        self.tool = tool
        self.process = subprocess.Popen(tool.command("serve", module, *options), stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
                                        env=dict(os.environ, **(environment or {})), cwd=folder)
        lines = queue.Queue()
        threading.Thread(target=lambda: lines.put(self.process.stdout.readline()), daemon=True).start()
        try:
            line = lines.get(timeout=tool.start_timeout)
        except queue.Empty:
            self.stop()
            raise AssertionError("serve printed no URL")
        match = URL_LINE.match(line.rstrip("\n"))
        if not match:
            self.stop()
            raise AssertionError(f"serve did not start: {line!r} {self.process.stderr.read()!r}")
        self.gauge_name, self.port = match.group(1), int(match.group(2))

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()

    def stop(self):
        """Ends the bench (under Wine, the emulator's script ends the program it runs, and waits for
        Wine to finish) and returns what it wrote on its error output."""
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(timeout=60)
        self.process.stdout.close()
        errors = self.process.stderr.read()
        self.process.stderr.close()
        return errors

    def worker_pid(self):
        """The process that runs the module. On Linux it is the tool's one child. Under Wine the
        worker is a Windows process of its own, started apart from the program but in the process
        group of the emulator's `timeout`, which holds the program and nothing else."""
        if not self.tool.windows:
            return children(self.process.pid)[0]
        [timeout] = children(self.process.pid)
        [program] = children(timeout)
        group = [pid for pid in process_group(timeout) if pid not in (timeout, program)]
        assert len(group) == 1, group
        return group[0]

    def request(self, method, path, body=None, headers=None, connection=None):
        """(status, body bytes, headers); `body` may be bytes, or anything JSON can hold. Without a
        connection of the caller's, the request goes on a new one of its own (one kept open
        between far-apart requests would be closed by the server meanwhile)."""
        if connection is None:
            with contextlib.closing(self.connect()) as own:
                return self.request(method, path, body, headers, own)
        sent_headers = {"Content-Type": "application/json"} if body is not None else {}
        sent_headers.update(headers or {})
        if body is not None and not isinstance(body, bytes):
            body = json.dumps(body).encode()
        connection.request(method, path, body=body, headers=sent_headers)
        response = connection.getresponse()
        return response.status, response.read(), dict(response.getheaders())

    def connect(self, timeout=60):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def state(self):
        status, body, _ = self.request("GET", "/api/state")
        assert status == 200, (status, body)
        return json.loads(body)

    def frame(self):
        status, body, headers = self.request("GET", "/api/frame.png")
        assert status == 200 and headers["Content-Type"] == "image/png", (status, headers)
        return body

    def point(self, x, y, drag=False):
        status, body, _ = self.request("POST", "/api/point", {"x": x, "y": y, "drag": drag})
        assert status == 200, (status, body)
        return json.loads(body)

    def set_variable(self, var_id, value):
        status, body, _ = self.request("POST", "/api/variables", {"id": var_id, "value": value})
        assert status == 200, (status, body)
        return json.loads(body)


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as listed:
        return [int(child) for child in listed.read().split()]


def process_group(group):
    members = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            with contextlib.suppress(OSError), open(f"/proc/{entry}/stat") as stat:
                # The fields after the command's name, which is in brackets and may hold spaces.
                fields = stat.read().rsplit(")", 1)[1].split()
                if int(fields[2]) == group:
                    members.append(int(entry))
    return members


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))


def variable(state, var_id):
    return next(entry["value"] for entry in state["variables"] if entry["id"] == var_id)


def rendered(tool, folder, module, *options):
    """The PNG bytes `gauge_preview render` writes for these options: the same drawing and the
    same encoder as the bench's frames, so equal inputs give equal bytes."""
    out = os.path.join(folder, "render.png")
    result = tool.run("render", module, *options, "--out", out)
    assert result.returncode == 0, result.stderr
    with open(out, "rb") as file:
        return file.read()
