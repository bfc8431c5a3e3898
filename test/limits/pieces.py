#!/usr/bin/env python3
"""A long script file is read in pieces, and runs as if it were read whole.

  pieces.py <zivorev>

The script, about 1 MB, puts a token that needs a look beyond its first byte ("&&", "==",
"12.5", "//", an escape, a raw line break in a string, a long name) across every multiple of
4 KiB, and holds a string literal and a comment longer than 64 KiB. Read from a file it must
print and fail exactly as the same text read once through a pipe, and its error reports must
point at the right place in the file.
"""

import os
import subprocess
import sys
import tempfile
import unittest

ZIVOREV = None
TIMEOUT = 120

DECLARATIONS = """#!/usr/bin/env zivorev
string greet(string n) { return "hello \\"" + n + "\\""; }
int fail(int n) { return n / 0; }
bool b = true;
float f = 0.0;
string s = "";
string t = "";
int x = 0;
int y = 0;
int longer_name_of_a_variable = 0;
"""

# Each with the index of the byte that should end up just before a multiple of 4 KiB.
STRADDLING = [
    ("if (b && true) { y = 1; }\n", 6),
    ("if (x == 1) { x = 2; }\n", 6),
    ("f = 12.5 + f;\n", 5),
    ("f = 12.5 + f;\n", 6),
    ("// a comment across\n", 0),
    ("// a comment across\n", 8),
    ('s = "a\\"b\\\\c\\nd";\n', 6),
    ('s = "a\\"b\\\\c\\nd";\n', 9),
    ('t = "two\nlines";\n', 8),
    ("longer_name_of_a_variable = longer_name_of_a_variable + 1;\n", 10),
    ("y = 10 /2;\n", 7),
    ("x = x+1;\n", 5),
]

FILLER = [
    "x = x + {k} % 7;\n",
    "if (x > 1000) {{ x = x - 1000; }}\n",
    "f = f + 0.25;\n",
    's = "line {k}";\n',
    "// filler {k}\n",
    "print(greet(s) + \" \" + x + \" \" + f + \" \" + b + \" \" + y + \" \" + t);\n",
]


def long_script():
    text = DECLARATIONS
    k = 0
    for boundary in range(4096, 1024 * 1024, 4096):
        construct, before = STRADDLING[(boundary // 4096) % len(STRADDLING)]
        if len(text.encode()) + len(construct) + 80 > boundary:
            continue  # passed by a long literal or comment
        while len(text.encode()) + len(construct) + 80 < boundary:
            text += FILLER[k % len(FILLER)].format(k=k)
            k += 1
        text += " " * (boundary - 1 - before - len(text.encode())) + construct
        if boundary % (256 * 1024) == 0:
            text += 's = "' + "long literal " * 6000 + '";\nprint(s);\n'
            text += "// " + "a long comment " * 10000 + "\n"
    return text + 'print(longer_name_of_a_variable + " " + x);\n'


def run(args, stdin=None):
    child = subprocess.run([ZIVOREV] + args, stdin=stdin, capture_output=True, timeout=TIMEOUT)
    return child.returncode, child.stdout, child.stderr.decode().splitlines()


class Pieces(unittest.TestCase):
    def compare(self, text):
        """Runs `text` from a file and through a pipe; returns the file run's stderr lines."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "long.vok")
            with open(path, "w") as f:
                f.write(text)
            status, out, err = run([path])
            reader = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
            try:
                piped_status, piped_out, piped_err = run(["/dev/stdin"], stdin=reader.stdout)
            finally:
                reader.stdout.close()
                reader.wait()
            self.assertEqual(out, piped_out)
            self.assertEqual(status, piped_status)
            # A pipe cannot be read again to show the place, so only the message.
            self.assertEqual(err[:1], piped_err[:1])
            return [line.replace(path, "FILE") for line in err]

    def test_runs_as_read_whole(self):
        text = long_script()
        err = self.compare(text)
        self.assertEqual(err, [])

    def test_errors_point_at_their_places(self):
        text = long_script()
        lines = text.count("\n")
        for tail, place, shown in [
            ('print("end");\nx = "one" - 1;\n', f"{lines + 2}:1", 'x = "one" - 1;'),
            ("print(fail(3));\n", "3:19", "int fail(int n) { return n / 0; }"),
            ("x = 1 @ 2;\n", f"{lines + 1}:7", "x = 1 @ 2;"),
        ]:
            with self.subTest(tail=tail):
                err = self.compare(text + tail)
                self.assertEqual(err[1:3], [f"  at FILE:{place}", "    " + shown])

    def test_a_lexical_error_at_the_end_stops_everything(self):
        err = self.compare(long_script() + "x = 1 @ 2;\n")
        self.assertTrue(err[0].startswith("Runtime Error: Unknown character '@' at line "), err)


if __name__ == "__main__":
    ZIVOREV = sys.argv.pop(1)
    unittest.main()
