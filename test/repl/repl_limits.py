#!/usr/bin/env python3
"""zivorev-repl held to the interpreter's promises about its input.

    repl_limits.py ZIVOREV_REPL SMALL_MEMORY_LIBRARY SANITIZED(0|1)

An entry is bounded as a script is: past half the machine's memory (512 MiB reported by the
preloaded library, so 256 MiB), reading ends with "Runtime Error: Out of memory" and status 1,
the output before it kept. A non-blocking standard input that has no data yet is waited for. An
entry of many lines is looked at once, not again for each of its lines: the long entries below
take a fraction of a second, where looking at the whole entry again for each line would need
many minutes and end by the timeout.
"""

import fcntl
import os
import subprocess
import sys
import threading
import time
import unittest

REPL = None
SMALL_MEMORY = None
SANITIZED = False
TIMEOUT = 60
MIB = 1024 * 1024
BOUND = 256 * MIB
OOM = b"Runtime Error: Out of memory\n"


def all_threads_asleep(pid):
    """True when every thread of `pid` is blocked in the kernel (state S)."""
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state != "S":
                return False
        return True
    except FileNotFoundError:
        return False


def run(pieces, env=None):
    """Runs the prompt on `pieces` of standard input, written as it reads them."""
    read_end, write_end = os.pipe()
    child = subprocess.Popen([REPL], stdin=read_end, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
    os.close(read_end)

    def write():
        try:
            with open(write_end, "wb") as stdin:
                for piece in pieces:
                    stdin.write(piece)
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=write)
    writer.start()
    try:
        out, err = child.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        child.kill()
        child.communicate()
        raise AssertionError(f"no end within {TIMEOUT} s")
    finally:
        writer.join()
    return child.returncode, out, err


def blanks(count):
    """`count` spaces, in pieces of at most 1 MiB."""
    while count > 0:
        n = min(count, MIB)
        yield b" " * n
        count -= n


class Limits(unittest.TestCase):
    def small(self, pieces):
        return run(pieces, env=dict(os.environ, LD_PRELOAD=SMALL_MEMORY))

    def test_entry_of_exactly_the_bound_runs(self):
        # The entry is the line and its newline.
        statement = b"print(1);\n"
        status, out, err = self.small(
            [b'print("before");\n', *blanks(BOUND - len(statement)), statement,
             b'print("after");\n'])
        self.assertEqual((status, out, err), (0, b"before\n1\nafter\n", b""))

    def test_line_over_the_bound_ends_the_session(self):
        statement = b"print(1);\n"
        status, out, err = self.small(
            [b'print("before");\n', *blanks(BOUND - len(statement) + 1), statement,
             b'print("after");\n'])
        self.assertEqual((status, out, err), (1, b"before\n", OOM))

    def test_entry_of_many_lines_over_the_bound_ends_the_session(self):
        # An open bracket keeps the entry going for ever.
        line = b" " * (MIB - 1) + b"\n"
        status, out, err = self.small(
            [b'print("before");\nprint(\n', *([line] * (BOUND // MIB + 1))])
        self.assertEqual((status, out, err), (1, b"before\n", OOM))

    def test_endless_input_under_an_address_space_limit(self):
        if SANITIZED:
            self.skipTest("sanitizer builds reserve terabytes of shadow memory")
        with open("/dev/zero", "rb") as zero:
            child = subprocess.run(
                ["bash", "-c", f"ulimit -v {(256 + 512) * 1024} && exec {REPL}"], stdin=zero,
                capture_output=True, timeout=TIMEOUT)
        self.assertEqual((child.returncode, child.stdout, child.stderr), (1, b"", OOM))

    def test_nonblocking_input_waits_for_data(self):
        read_end, write_end = os.pipe()
        fcntl.fcntl(read_end, fcntl.F_SETFL, fcntl.fcntl(read_end, fcntl.F_GETFL) | os.O_NONBLOCK)
        child = subprocess.Popen([REPL], stdin=read_end, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        os.close(read_end)
        # Each piece is written only once the prompt has found no data and waits for more; the
        # second ends inside an entry, the third inside a line, the fourth inside input().
        pieces = [b'print("one");\nint n = 4 +\n', b"1;\nn", b'\nprint(input() + "!");\nhe',
                  b"llo\n"]
        try:
            for piece in pieces:
                while child.poll() is None and not all_threads_asleep(child.pid):
                    time.sleep(0.01)
                os.write(write_end, piece)
        except BrokenPipeError:
            pass
        finally:
            os.close(write_end)
        out, err = child.communicate(timeout=TIMEOUT)
        self.assertEqual((child.returncode, out, err), (0, b"one\n5 (int)\nhello!\n", b""))

    def test_long_entries(self):
        lines = 100000
        cases = [
            ("a function body",
             b"int f() {\n" + b"    int a = 1;\n" * lines + b"    return 7;\n}\nprint(f());\n",
             b"7\n"),
            ("a string over many lines",
             b'string s = "' + b"x\n" * (10 * lines) + b'";\nprint(str_contains(s, "x\nx"));\n',
             b"true\n"),
            ("an if and its else ifs",
             b"int x = 1;\nif (x == 0) { print(0); }\n" +
             (b"else if (x == 2) { print(2); } // " + b"-" * 100 + b"\n") * (lines // 4) +
             b"else { print(1); }\n",
             b"1\n"),
        ]
        for what, text, expected in cases:
            with self.subTest(what):
                status, out, err = run([text])
                self.assertEqual((status, out, err), (0, expected, b""))


def main():
    global REPL, SMALL_MEMORY, SANITIZED
    REPL = os.path.abspath(sys.argv[1])
    SMALL_MEMORY = os.path.abspath(sys.argv[2])
    SANITIZED = sys.argv[3] == "1"
    suite = unittest.TestLoader().loadTestsFromTestCase(Limits)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
