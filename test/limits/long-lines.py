#!/usr/bin/env python3
"""Error reports of long lines.

  long-lines.py <zivorev>

An error on a line of megabytes (a generated script) shows a window of at most 160 bytes of the
line around the offending token, with "..." where the line is cut, never inside a UTF-8
sequence, and the caret under the token: the report stays a few hundred bytes.
"""

import os
import subprocess
import sys
import tempfile
import unittest

ZIVOREV = None
TIMEOUT = 60
HINT = b"  expected a value: a number, a string, true, false, a name, a call or '('\n"


class LongLines(unittest.TestCase):
    def run_case(self, line):
        """Runs a script of one line holding one error, at its ';'; returns the shown excerpt."""
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "main.vok"), "wb") as f:
                f.write(line + b"\n")
            result = subprocess.run([ZIVOREV, "main.vok"], cwd=folder, capture_output=True,
                                    timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertLess(len(result.stderr), 600)
        column = line.index(b"+;") + 2
        head = (b"Parser Error: Unexpected token ';' at line 1\n  at main.vok:1:%d\n" % column)
        self.assertTrue(result.stderr.startswith(head), result.stderr[:300])
        self.assertTrue(result.stderr.endswith(HINT), result.stderr[-300:])
        shown, caret = result.stderr[len(head):-len(HINT)].split(b"\n")[:2]
        self.assertTrue(shown.startswith(b"    ") and caret.startswith(b"    "))
        shown, caret = shown[4:], caret[4:]
        self.assertEqual(caret.strip(b" "), b"^")
        # The caret stands under the ';', and what is shown is the line around it.
        # Counted in characters: one column each on a terminal.
        column = caret.index(b"^")
        self.assertEqual(shown.decode("utf-8")[column:column + 1], ";")
        inner = shown.removeprefix(b"...").removesuffix(b"...")
        self.assertLessEqual(len(inner), 160)
        self.assertIn(inner, line)
        self.assertEqual(shown.startswith(b"..."), not line.startswith(inner))
        self.assertEqual(shown.endswith(b"..."), not line.endswith(inner))
        shown.decode("utf-8")
        return shown

    def test_error_at_the_end_of_a_30_mb_line(self):
        line = b'string s = "' + b"a" * 30000000 + b'" +;'
        self.assertEqual(self.run_case(line), b"..." + line[-160:])

    def test_error_at_the_start_of_a_long_line(self):
        line = b"int x = 1 +; // " + b"c" * 1000000
        self.assertEqual(self.run_case(line), line[:160] + b"...")

    def test_error_in_the_middle_of_a_long_line(self):
        line = b'string s = "' + b"b" * 1000 + b'" +; // ' + b"d" * 1000
        at = line.index(b";")
        self.assertEqual(self.run_case(line), b"..." + line[at - 80:at + 80] + b"...")

    def test_cut_between_utf8_characters(self):
        for before in (99, 100):
            with self.subTest(before=before):
                line = (b'string s = "' + b"x" * before + "é".encode() * 100 + b'" +; // ' +
                        "é".encode() * 100)
                self.run_case(line)

    def test_a_line_within_the_window_is_shown_whole(self):
        line = b'string s = "' + b"e" * 140 + b'" +;'
        self.assertEqual(len(line), 156)
        self.assertEqual(self.run_case(line), line)


def main():
    global ZIVOREV
    ZIVOREV = os.path.abspath(sys.argv[1])
    suite = unittest.TestLoader().loadTestsFromTestCase(LongLines)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
