"""The tool as the validation tests start it: COMMAND (the Windows program under Wine, the Linux one
as it is) on modules named without their folder and suffix."""

import os
import subprocess


class Tool:
    def __init__(self, command, modules, suffix):
        self.command, self.folder, self.suffix = command, modules, suffix

    def module(self, name):
        return os.path.join(self.folder, name + self.suffix)

    def run(self, *arguments):
        """Status, standard output and standard error, with Windows line ends made plain."""
        done = subprocess.run(self.command + list(arguments), stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              errors="replace", timeout=900)
        return done.returncode, done.stdout.replace("\r\n", "\n"), done.stderr.replace("\r\n", "\n")
