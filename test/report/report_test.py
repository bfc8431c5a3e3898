#!/usr/bin/env python3
"""The lines of zivorev's error report after the message and its place: the file, the source
line with a caret under the offending token, and a hint in words; colour only on a terminal
without NO_COLOR.

    report_test.py ZIVOREV
"""
import os
import pty
import subprocess
import sys
import tempfile

# (what it shows, files with main.vok first, the whole standard error)
CASES = [
    (
        "a missing ';': the caret under the token found instead, the kind by name and number",
        {"main.vok": "print(1);\nint x = 5\nprint(x);\n"},
        "Syntax Error: Expected token 14 got 'print' line 3\n  at line 3\n"
        "  in main.vok, line 3:\n    print(x);\n    ^^^^^\n  expected ';' (token 14)\n",
    ),
    (
        "the caret stands under the token the parser stopped at, not the first of its text",
        {"main.vok": "if (a < b < c) {}\n"},
        "Syntax Error: Expected token 9 got '<' line 1\n  at line 1\n"
        "  in main.vok, line 1:\n    if (a < b < c) {}\n              ^\n  expected ')' (token 9)\n",
    ),
    (
        "tabs before the token keep the caret in line",
        {"main.vok": "{\n\t\tprint(1 2);\n}\n"},
        "Syntax Error: Expected token 9 got '2' line 2\n  at line 2\n"
        "  in main.vok, line 2:\n    \t\tprint(1 2);\n    \t\t        ^\n  expected ')' (token 9)\n",
    ),
    (
        "a string token is marked whole; lines after a multi-line string are shown as in the file",
        {"main.vok": 'string s = "a\nb";\nprint("x" "yz");\n'},
        "Syntax Error: Expected token 9 got 'yz' line 2\n  at line 2\n"
        '  in main.vok, line 3:\n    print("x" "yz");\n              ^^^^\n  expected \')\' (token 9)\n',
    ),
    (
        "a value missing",
        {"main.vok": "int x = 1 +;\n"},
        "Parser Error: Unexpected token ';' at line 1\n  at line 1\n"
        "  in main.vok, line 1:\n    int x = 1 +;\n               ^\n"
        "  expected a value: a number, a string, true, false, a name, a call or '('\n",
    ),
    (
        "no statement starts like this",
        {"main.vok": "print(1);\nx += 1;\n"},
        "Unknown statement x\n  at line 2\n  in main.vok, line 2:\n    x += 1;\n    ^\n"
        "  a statement starts with a type, a keyword, '{', or a name followed by '=', '(' or '++'\n",
    ),
    (
        "a character no token takes",
        {"main.vok": "print(1);\nint y = 2 # 3;\n"},
        "Runtime Error: Unknown character '#' at line 2\n  at line 2\n"
        "  in main.vok, line 2:\n    int y = 2 # 3;\n              ^\n"
        "  no token starts with this character; a comment starts with //\n",
    ),
    (
        "the end of the file",
        {"main.vok": "print(1)"},
        "Syntax Error: Expected token 14 got '' line 1\n  at line 1\n  in main.vok, at its end\n"
        "  expected ';' (token 14)\n",
    ),
    (
        "an error in an included file names that file",
        {"main.vok": 'include("lib.vok");\n', "lib.vok": "int f() {\n    return 1 +;\n}\n"},
        "Parser Error: Unexpected token ';' at line 2\n  at line 2 of ./lib.vok\n"
        "  in ./lib.vok, line 2:\n        return 1 +;\n                  ^\n"
        "  expected a value: a number, a string, true, false, a name, a call or '('\n",
    ),
    (
        "a failed conversion: the statement's line, the operator and the text",
        {"main.vok": 'print(1);\nprint("a" - 1);\n'},
        "stoi\n  at line 2\n  in main.vok, line 2:\n    print(\"a\" - 1);\n"
        "  '-' could not read \"a\" as an integer\n",
    ),
    (
        "stod",
        {"main.vok": "bool ok = true;\nif (ok == true) {\n}\n"},
        "stod\n  at line 2\n  in main.vok, line 2:\n    if (ok == true) {\n"
        "  '==' could not read \"true\" as a number\n",
    ),
    (
        "an increment, an index, a built-in; a long text is cut",
        {"main.vok": 'string s = "x";\ns++;\n'},
        "stoi\n  at line 2\n  in main.vok, line 2:\n    s++;\n  '++' could not read \"x\" as an integer\n",
    ),
    (
        "an array index",
        {"main.vok": 'array a 2;\nprint(get(a, "one"));\n'},
        "stoi\n  at line 2\n  in main.vok, line 2:\n    print(get(a, \"one\"));\n"
        "  an array index could not read \"one\" as an integer\n",
    ),
    (
        "a built-in, out of range, and a text cut at 40 bytes",
        {"main.vok": 'print(random(1, "99999999999999999999999999999999999999999999"));\n'},
        "stoi\n  at line 1\n  in main.vok, line 1:\n"
        '    print(random(1, "99999999999999999999999999999999999999999999"));\n'
        "  random() could not read \"9999999999999999999999999999999999999999...\" as a 32-bit "
        "integer: it is out of range\n",
    ),
    (
        "other run-time errors: the file and the statement's line",
        {"main.vok": "int f() {\n    return nope;\n}\nprint(f());\n"},
        "Runtime Error: Variable 'nope' not found!\n  at line 2\n  in main.vok, line 2:\n"
        "        return nope;\n",
    ),
]


def write(folder, files):
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


def on_terminal(zivorev, folder, env):
    """Standard error of a run whose standard error is a terminal."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(folder)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execve(zivorev, [zivorev, "main.vok"], env)
    seen = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    os.waitpid(pid, 0)
    return seen


def main():
    zivorev = os.path.abspath(sys.argv[1])
    failures = []
    env = {k: v for k, v in os.environ.items() if k != "NO_COLOR"}
    for what, files, want in CASES:
        with tempfile.TemporaryDirectory() as work:
            write(work, files)
            got = subprocess.run(
                [zivorev, "main.vok"], cwd=work, capture_output=True, env=env, timeout=60
            ).stderr.decode()
            if got != want:
                failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")
    with tempfile.TemporaryDirectory() as work:
        write(work, CASES[0][1])
        coloured = on_terminal(zivorev, work, env)
        plain = on_terminal(zivorev, work, dict(env, NO_COLOR="1"))
        if b"\x1b[1;31m^^^^^\x1b[0m" not in coloured or not coloured.startswith(
            b"Syntax Error: Expected token 14 got 'print' line 3\r\n  at line 3\r\n"
        ):
            failures.append(f"colour on a terminal: {coloured!r}")
        if b"\x1b" in plain or b"^^^^^" not in plain:
            failures.append(f"NO_COLOR on a terminal: {plain!r}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
