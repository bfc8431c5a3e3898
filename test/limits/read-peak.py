#!/usr/bin/env python3
"""The memory a read takes on its way to the read bound.

  read-peak.py <zivorev> <small-memory preload library> <sanitized: 0 or 1>

The preloaded library makes the machine report 600 MiB, so the bound on reads is 300 MiB. An
endless input (the script itself, an include, input(), read_file() and the reply of http_get)
ends with "Runtime Error: Out of memory" having held no more than that bound: a text grown by
doubling would hold its old and its new copy together, up to twice the bound. A line of the
bound's length that input() or read_file() yields takes no more either. Sanitizer builds keep
freed memory aside and so hold more, and are skipped.
"""

import os
import subprocess
import sys
import tempfile
import unittest

ZIVOREV = None
SMALL_MEMORY = None
TIMEOUT = 120
MIB = 1024 * 1024
BOUND = 300 * MIB
# The interpreter itself, the block being filled and the buffers around it.
SLACK = 24 * MIB


def run(args, folder, env, stdin):
    """Runs zivorev; returns (status, stderr, peak resident bytes). Its output is not kept."""
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen([ZIVOREV] + args, cwd=folder, env=env, stdin=stdin,
                                 stdout=subprocess.DEVNULL, stderr=err)
        try:
            _, status, usage = os.wait4(child.pid, 0)
        finally:
            child.returncode = 0  # reaped above
        err.seek(0)
        return os.waitstatus_to_exitcode(status), err.read(), usage.ru_maxrss * 1024


class ReadPeak(unittest.TestCase):
    def setUp(self):
        self.env = dict(os.environ, LD_PRELOAD=SMALL_MEMORY, SMALL_MEMORY_MIB="600")

    def test_endless_reads_stay_within_the_bound(self):
        with tempfile.TemporaryDirectory() as folder:
            scripts = {
                "include.vok": 'include("/dev/stdin");\n',
                "input.vok": "string s = input();\n",
                "read.vok": 'string s = read_file("/dev/stdin");\n',
                "fetch.vok": 'string s = http_get("http://example.test/");\n',
            }
            for name, text in scripts.items():
                with open(os.path.join(folder, name), "w") as f:
                    f.write(text)
            # A curl whose reply never ends.
            os.mkdir(os.path.join(folder, "bin"))
            curl = os.path.join(folder, "bin", "curl")
            with open(curl, "w") as f:
                f.write("#!/bin/sh\nexec tr '\\0' x < /dev/zero\n")
            os.chmod(curl, 0o755)
            env = dict(self.env,
                       PATH=os.path.join(folder, "bin") + os.pathsep + os.environ["PATH"])
            # What each reads: an endless line of "x", after a comment line's "#" for
            # read_file(), which skips comment lines; http_get() reads its curl.
            endless = "exec tr '\\0' x < /dev/zero"
            cases = [
                ("the script", ["/dev/stdin"], endless),
                ("an include", ["include.vok"], endless),
                ("input()", ["input.vok"], endless),
                ("read_file()", ["read.vok"], "printf '#'; " + endless),
                ("http_get()", ["fetch.vok"], None),
            ]
            for what, args, source in cases:
                with self.subTest(read=what):
                    if source is None:
                        status, err, peak = run(args, folder, env, subprocess.DEVNULL)
                    else:
                        writer = subprocess.Popen(["sh", "-c", source], stdout=subprocess.PIPE)
                        try:
                            status, err, peak = run(args, folder, env, writer.stdout)
                        finally:
                            writer.stdout.close()
                            writer.kill()
                            writer.wait()
                    self.assertEqual(status, 1, err[:200])
                    self.assertTrue(err.startswith(b"Runtime Error: Out of memory\n"), err[:200])
                    self.assertLessEqual(peak, BOUND + SLACK, f"peak {peak // MIB} MiB")

    def test_a_line_of_the_bound_is_held_once(self):
        # The value input() or read_file() yields is built from the blocks as they go.
        with tempfile.TemporaryDirectory() as folder:
            for what, call in [("input()", "input()"), ("read_file()", 'read_file("/dev/stdin")')]:
                with self.subTest(read=what):
                    with open(os.path.join(folder, "line.vok"), "w") as f:
                        f.write(f'string s = {call};\nprint(str_contains(s, "xy"));\n')
                    source = f"head -c {BOUND - 1} /dev/zero | tr '\\0' x; echo y"
                    writer = subprocess.Popen(["sh", "-c", source], stdout=subprocess.PIPE)
                    try:
                        status, err, peak = run(["line.vok"], folder, self.env, writer.stdout)
                    finally:
                        writer.stdout.close()
                        writer.kill()
                        writer.wait()
                    self.assertEqual((status, err), (0, b""))
                    self.assertLessEqual(peak, BOUND + SLACK, f"peak {peak // MIB} MiB")


def main():
    global ZIVOREV, SMALL_MEMORY
    ZIVOREV = os.path.abspath(sys.argv[1])
    SMALL_MEMORY = os.path.abspath(sys.argv[2])
    if sys.argv[3] == "1":
        print("SKIP: sanitizer build")
        return 0
    suite = unittest.TestLoader().loadTestsFromTestCase(ReadPeak)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
