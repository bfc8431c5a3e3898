#!/usr/bin/env python3
"""Limits on the address space (ulimit -v).

  caps.py <zivorev> <sanitized: 0 or 1>

A script that needs N MB, as its peak resident memory without a limit, runs under a limit of
N + 40 MB. Running out of memory under any limit, in the very first statement too, ends the run
with a one-line error and status 1, never by a signal. Sanitizer builds reserve terabytes of
shadow memory, so they cannot run under such limits at all.
"""

import os
import resource
import subprocess
import sys
import tempfile
import unittest

ZIVOREV = None
TIMEOUT = 120
MB = 1000 * 1000

# Arrays of short strings (the one that first showed the fault needs about 10 MB), and a string
# doubled up to 100 MiB, then extended.
FILLED_ARRAY = """array a {n};
int i = 0;
while (i < {n}) {{
    set(a, i, "item " + i);
    i++;
}}
print(get(a, {last}));
"""
LONG_STRING = """string s = "abcdefghijklmnopqrstuvwxy";
int i = 0;
while (i < 22) {
    s = s + s;
    i++;
}
s = s + "!";
print(str_contains(s, "xy!"));
"""


def limited(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit))


def run(path, limit=None):
    """Runs the script; returns (status, stdout, stderr, peak resident bytes)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        child = subprocess.Popen([ZIVOREV, path], stdout=out, stderr=err,
                                 preexec_fn=limited(limit) if limit else None)
        try:
            _, status, usage = os.wait4(child.pid, 0)
        finally:
            child.returncode = 0  # reaped above
        out.seek(0)
        err.seek(0)
        code = os.waitstatus_to_exitcode(status)
        return code, out.read(), err.read(), usage.ru_maxrss * 1024


class Caps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def script(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_a_script_runs_under_what_it_needs_and_40_mb(self):
        cases = [
            ("strings_100000.vok", FILLED_ARRAY.format(n=100000, last=99999), b"item 99999\n"),
            ("strings_1000000.vok", FILLED_ARRAY.format(n=1000000, last=999999),
             b"item 999999\n"),
            ("string_100mib.vok", LONG_STRING, b"true\n"),
        ]
        for name, text, expected in cases:
            with self.subTest(script=name):
                path = self.script(name, text)
                status, out, err, needed = run(path)
                self.assertEqual((status, out, err), (0, expected, b""))
                limit = needed + 40 * MB
                status, out, err, _ = run(path, limit)
                self.assertEqual((status, out, err), (0, expected, b""),
                                 f"needs {needed // MB} MB, limit {limit // MB} MB")

    def test_out_of_memory_ends_with_its_message(self):
        # A long chain and deep nesting in the first statement, a string that doubles and an
        # array that fills, under limits from about the least the interpreter starts with to
        # where most of them run: out of memory, or the stack's bound on nesting, ends them
        # cleanly.
        clean = (b"Runtime Error: Out of memory\n", b"Runtime Error: Stack overflow\n",
                 b"Parser Error: Nesting too deep at line 1\n")
        cases = [
            ("chain.vok", "string s = " + " + ".join(['"a"'] * 99990) + ";\n"),
            ("braces.vok", "{" * 99990 + "}" * 99990 + "\n"),
            ("string.vok", LONG_STRING.replace("print", "s = s + s;\nprint")),
            ("array.vok", FILLED_ARRAY.format(n=1000000, last=999999)),
        ]
        for name, text in cases:
            path = self.script(name, text)
            for kib in range(20000, 210000, 10000):
                with self.subTest(script=name, kib=kib):
                    status, out, err, _ = run(path, kib * 1024)
                    if status != 0:
                        self.assertEqual(out, b"")
                        self.assertEqual(status, 1, err[:200])
                        self.assertTrue(err.startswith(clean), err[:200])


def main():
    global ZIVOREV
    ZIVOREV = os.path.abspath(sys.argv[1])
    if sys.argv[2] == "1":
        print("SKIP: sanitizer build")
        return 0
    suite = unittest.TestLoader().loadTestsFromTestCase(Caps)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
