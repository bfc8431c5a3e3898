#!/usr/bin/env python3
"""The lines of zivorev's error report after the message: the place as FILE:LINE:COL, the source
line with a caret under the offending token, and a hint in words naming the cause where it is
certain, which zivorev-check reports the same way; colour only on a terminal without NO_COLOR.

    report_test.py ZIVOREV ZIVOREV_CHECK
"""
import os
import pty
import subprocess
import sys
import tempfile

# (what it shows, files with main.vok first, the whole standard error)
CASES = [
    (
        "a missing ';': placed at the end of the token it should follow, the kind by name and number",
        {"main.vok": "print(1);\nint x = 5\nprint(x);\n"},
        "Syntax Error: Expected token 14 got 'print' line 3\n  at main.vok:2:10\n"
        "    int x = 5\n             ^\n  expected ';' (token 14)\n",
    ),
    (
        "the caret stands under the token the parser stopped at, not the first of its text",
        {"main.vok": "if (a < b < c) {}\n"},
        "Syntax Error: Expected token 9 got '<' line 1\n  at main.vok:1:11\n"
        "    if (a < b < c) {}\n              ^\n"
        "  comparisons do not chain: join two with '&&' in an `if` or `while`, as in "
        "`a < b && b < c`\n",
    ),
    (
        "tabs before the token keep the caret in line; the column counts bytes",
        {"main.vok": "{\n\t\tprint(1 2);\n}\n"},
        "Syntax Error: Expected token 9 got '2' line 2\n  at main.vok:2:11\n"
        "    \t\tprint(1 2);\n    \t\t        ^\n  expected ')' (token 9)\n",
    ),
    (
        "a string token is marked whole; after a multi-line string the place is the file's line",
        {"main.vok": 'string s = "a\nb";\nprint("x" "yz");\n'},
        "Syntax Error: Expected token 9 got 'yz' line 2\n  at main.vok:3:11\n"
        '    print("x" "yz");\n              ^^^^\n  expected \')\' (token 9)\n',
    ),
    (
        "a value missing",
        {"main.vok": "int x = 1 +;\n"},
        "Parser Error: Unexpected token ';' at line 1\n  at main.vok:1:12\n"
        "    int x = 1 +;\n               ^\n"
        "  expected a value: a number, a string, true, false, a name, a call or '('\n",
    ),
    (
        "no statement starts like this",
        {"main.vok": "print(1);\nx + 1;\n"},
        "Unknown statement x\n  at main.vok:2:1\n    x + 1;\n    ^\n"
        "  a statement starts with a type, a keyword, '{', or a name followed by '=', '(' or '++'\n",
    ),
    (
        "a character no token takes",
        {"main.vok": "print(1);\nint y = 2 # 3;\n"},
        "Runtime Error: Unknown character '#' at line 2\n  at main.vok:2:11\n"
        "    int y = 2 # 3;\n              ^\n"
        "  no token starts with this character; a comment starts with //\n",
    ),
    (
        "the end of the file: the missing token goes after the last one",
        {"main.vok": "print(1)"},
        "Syntax Error: Expected token 14 got '' line 1\n  at main.vok:1:9\n"
        "    print(1)\n            ^\n  expected ';' (token 14)\n",
    ),
    (
        "an error in an included file names that file",
        {"main.vok": 'include("lib.vok");\n', "lib.vok": "int f() {\n    return 1 +;\n}\n"},
        "Parser Error: Unexpected token ';' at line 2\n  at ./lib.vok:2:15\n"
        "        return 1 +;\n                  ^\n"
        "  expected a value: a number, a string, true, false, a name, a call or '('\n",
    ),
    (
        "a failed conversion: the statement's place, the operator and the text",
        {"main.vok": 'print(1);\nprint("a" - 1);\n'},
        "stoi\n  at main.vok:2:1\n    print(\"a\" - 1);\n"
        "  '-' could not read \"a\" as an integer\n",
    ),
    (
        "stod",
        {"main.vok": "bool ok = true;\nif (ok == true) {\n}\n"},
        "stod\n  at main.vok:2:1\n    if (ok == true) {\n"
        "  '==' could not read \"true\" as a number\n",
    ),
    (
        "an increment, an index, a built-in; a long text is cut",
        {"main.vok": 'string s = "x";\ns++;\n'},
        "stoi\n  at main.vok:2:1\n    s++;\n  '++' could not read \"x\" as an integer\n",
    ),
    (
        "an array index",
        {"main.vok": 'array a 2;\nprint(get(a, "one"));\n'},
        "stoi\n  at main.vok:2:1\n    print(get(a, \"one\"));\n"
        "  an array index could not read \"one\" as an integer\n",
    ),
    (
        "a built-in, out of range, and a text cut at 40 bytes",
        {"main.vok": 'print(random(1, "99999999999999999999999999999999999999999999"));\n'},
        "stoi\n  at main.vok:1:1\n"
        '    print(random(1, "99999999999999999999999999999999999999999999"));\n'
        "  random() could not read \"9999999999999999999999999999999999999999...\" as a 32-bit "
        "integer: it is out of range\n",
    ),
    (
        "other run-time errors: the file and the statement's place",
        {"main.vok": "int f() {\n    return nope;\n}\nprint(f());\n"},
        "Runtime Error: Variable 'nope' not found!\n  at main.vok:2:5\n"
        "        return nope;\n",
    ),
    (
        "bytes that do not print are escaped after the first line, the caret under them",
        {"main.vok": "print(1);\nint y = 2 \x1b 3;\n"},
        "Runtime Error: Unknown character '\x1b' at line 2\n  at main.vok:2:11\n"
        "    int y = 2 \\x1b 3;\n              ^^^^\n"
        "  '\\x1b' does not print: it has no place outside a string or a comment\n",
    ),
    (
        "a caret after characters beyond ASCII stands one column a character",
        {"main.vok": 'string s = "\u00e9\u00e9";\nprint(s "x");\n'},
        "Syntax Error: Expected token 9 got 'x' line 2\n  at main.vok:2:9\n"
        '    print(s "x");\n            ^^^\n  expected \')\' (token 9)\n',
    ),
]

# The hints that name the certain cause: (written, the place FILE:LINE:COL, the hint). The
# checker reports the same message, then the same hint, at the same place.
HINTS = [
    ("int a = 1;\nprint(a == 1);\n", "2:9",
     "a comparison stands only in the condition of an `if`, `while` or `for`: to keep its "
     "result, set a bool in an `if`"),
    ("int a = 1;\nint c = 2;\nbool b = a < c;\n", "3:12",
     "a comparison stands only in the condition of an `if`, `while` or `for`: to keep its "
     "result, set a bool in an `if`"),
    ("int i = 1;\nif (i <= 5) {\n}\n", "2:8",
     "there is no '<=': for whole numbers write `i < 6` for `i <= 5`, or `i < 5 || i == 5` in "
     "an `if` or `while`"),
    ("int i = 1;\nwhile (i >= 5) {\n}\n", "2:11",
     "there is no '>=': for whole numbers write `i > 4` for `i >= 5`, or `i > 5 || i == 5` in "
     "an `if` or `while`"),
    ("int n = 1;\nn += 2;\n", "2:1", "there is no '+=': write `n = n + ...;`"),
    ("int n = 1;\nn -= 2;\n", "2:1", "there is no '-=': write `n = n - ...;`"),
    ("int n = 1;\nn--;\n", "2:1", "there is no '--': write `n = n - 1;`"),
    ("for (int i = 0; i < 3; i += 1) {\n}\n", "1:27", "there is no '+=': write `i = i + ...`"),
    ("array a 3;\na[0] = 5;\n", "2:1",
     "arrays take no brackets: write `set(a, index, value);` to set an element and "
     "`get(a, index)` to read one"),
    ("while (true) {\n    break;\n}\n", "2:5",
     "there is no `break`: end the loop through its condition, with a flag the loop sets"),
    ("while (true) {\n    continue;\n}\n", "2:5",
     "there is no `continue`: put the rest of the loop's body in an `if`"),
    ("var x = 1;\n", "1:1", "'var' is no type: declare with int, float, string or bool"),
    ("int x = 1;\nif (x = 5) {\n}\n", "2:7", "'=' sets a variable: to compare, write '=='"),
    ("int x = 1;\nwhile (x = 5) {\n}\n", "2:10", "'=' sets a variable: to compare, write '=='"),
    ("bool found = false;\nfor (int i = 0; i < 10 && !found; i++) {\n}\n", "2:24",
     "a `for` condition is one comparison, without '&&' or '||': write the loop as a `while`"),
    ('int b = 1;\nprint("a", b);\n', "2:10",
     "`print` takes one value: join the parts with '+', as in `print(\"a\" + b);`"),
    ("int size = 3;\n", "1:5", "'size' is a reserved word: choose another name"),
    ("print('hello');\n", "1:7", 'strings are written between double quotes, as in "hello"'),
    ("print(\u201chi\u201d);\n", "1:7",
     'a typographic quote: strings are written between straight double quotes, as in "hi"'),
    ("int caf\u00e9 = 1;\n", "1:8",
     "names are ASCII letters, digits and '_'; other characters stand only inside a string"),
    ("bool a = true & false;\n", "1:15", "there is no '&': 'and' is written '&&'"),
    ('print("first);\nprint("second");\n', "2:8",
     "the string opened at line 1, column 7 is not closed on its line: is its closing '\"' "
     "missing?"),
    ('print(1);\nprint("abc);\n', "2:7", "the string opened at line 2, column 7 is never closed"),
    ("int n = 2;\nif (n > 1) {\n    print(n);\n", "3:14",
     "the '{' at line 2, column 12 is never closed"),
    ("int k = 1;\nwhiel (k < 3) {\n}\n", "2:10", "did you mean `while`?"),
    ("print(1);\n}\n", "2:1", "this '}' closes no '{'"),
    ("if (true) {\n}\nprint(1);\nelse {\n}\n", "4:1",
     "an `else` stands only after the '}' of an `if`"),
    # Run-time errors: the names in scope, the built-ins and the keywords.
    ('pritn("hi");\n', "1:1", "did you mean `print`?"),
    ("int price = 3;\nprint(pirce * 2);\n", "2:1", "did you mean `price`?"),
    ("int total(int a) {\n    return a;\n}\nprint(totl(1));\n", "4:1", "did you mean `total`?"),
    ("array items 2;\nprint(get(itmes, 0));\n", "2:1", "did you mean `items`?"),
    ("int x = 1;\nprint(zzzz);\n", "2:1", None),
]
# A conversion that fails: the checker says it as the interpreter's hint does, with the same
# words for the kind of number. (written, the interpreter's hint, the checker's finding)
CONVERSIONS = [
    ('print("a" - 1);\n', "'-' could not read \"a\" as an integer",
     "main.vok:1:11: warning ZV104: '-' cannot read the text \"a\" as an integer: the run stops "
     "here"),
    ("bool ok = true;\nif (ok == true) {\n}\n", "'==' could not read \"true\" as a number",
     "main.vok:2:8: warning ZV104: '==' cannot read the bool 'ok' (true or false) as a number: the "
     "run stops here"),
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


def hints(zivorev, check, env, failures):
    for script, place, hint in HINTS:
        with tempfile.TemporaryDirectory() as work:
            write(work, {"main.vok": script})
            lines = subprocess.run(
                [zivorev, "main.vok"], cwd=work, capture_output=True, env=env, timeout=60
            ).stderr.decode("utf-8", "surrogateescape").split("\n")
            where = f"  at main.vok:{place}"
            if lines[1:2] != [where] or (hint is not None and f"  {hint}" not in lines[2:]):
                failures.append(f"hint for {script!r}:\n  got  {lines!r}\n  want {where!r}, {hint!r}")
            if hint is None and len(lines) > 4:
                failures.append(f"no hint for {script!r} is certain, got {lines!r}")
            if lines[0].startswith("Runtime Error: ") and "not found!" in lines[0]:
                continue
            found = subprocess.run(
                [check, "main.vok"], cwd=work, capture_output=True, timeout=60
            ).stdout.decode("utf-8", "surrogateescape")
            want = f"main.vok:{place}: error ZV001: {lines[0]}: {hint}"
            # A string left open also has its own warnings.
            if [l for l in found.splitlines() if " ZV001: " in l] != [want]:
                failures.append(f"checker on {script!r}:\n  got  {found!r}\n  want {want!r}")


def conversions(zivorev, check, env, failures):
    for script, hint, finding in CONVERSIONS:
        with tempfile.TemporaryDirectory() as work:
            write(work, {"main.vok": script})
            lines = subprocess.run(
                [zivorev, "main.vok"], cwd=work, capture_output=True, env=env, timeout=60
            ).stderr.decode().split("\n")
            found = subprocess.run(
                [check, "main.vok"], cwd=work, capture_output=True, timeout=60
            ).stdout.decode()
            if f"  {hint}" not in lines or found != finding + "\n":
                failures.append(f"conversion {script!r}:\n  got  {lines!r}, {found!r}\n"
                                f"  want {hint!r}, {finding!r}")


def unreadable_again(zivorev, env, failures):
    """An included pipe cannot be read again for the report: the place is the line, and the file's
    name shows its bytes that do not print escaped."""
    with tempfile.TemporaryDirectory() as work:
        name = "p\x1b.vok"
        os.mkfifo(os.path.join(work, name))
        write(work, {"main.vok": f'include("{name}");\nprint(f());\n'})
        run = subprocess.Popen([zivorev, "main.vok"], cwd=work, stderr=subprocess.PIPE, env=env,
                               stdout=subprocess.DEVNULL)
        with open(os.path.join(work, name), "w") as f:
            f.write("int f() {\n    return nope;\n}\n")
        got = run.communicate(timeout=60)[1].decode()
        want = "Runtime Error: Variable 'nope' not found!\n  at line 2 of ./p\\x1b.vok\n"
        if got != want:
            failures.append(f"an included pipe:\n  got  {got!r}\n  want {want!r}")


def main():
    zivorev = os.path.abspath(sys.argv[1])
    check = os.path.abspath(sys.argv[2])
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
    hints(zivorev, check, env, failures)
    conversions(zivorev, check, env, failures)
    unreadable_again(zivorev, env, failures)
    with tempfile.TemporaryDirectory() as work:
        write(work, CASES[0][1])
        coloured = on_terminal(zivorev, work, env)
        plain = on_terminal(zivorev, work, dict(env, NO_COLOR="1"))
        if b"\x1b[1;31m^\x1b[0m" not in coloured or not coloured.startswith(
            b"Syntax Error: Expected token 14 got 'print' line 3\r\n  at main.vok:2:10\r\n"
        ):
            failures.append(f"colour on a terminal: {coloured!r}")
        if b"\x1b" in plain or b"\n             ^\r\n" not in plain:
            failures.append(f"NO_COLOR on a terminal: {plain!r}")
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
