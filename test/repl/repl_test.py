#!/usr/bin/env python3
"""Tests of zivorev-repl, driven as a person or a pipeline would.

    repl_test.py ZIVOREV_REPL pipe|terminal

pipe: statements on standard input, no terminal: a table of sessions, each with the whole
standard output and standard error it must give. terminal: a session on a pseudo-terminal, with
prompts, continuation lines, an error that does not end the session, line editing and history
(where built with libedit), and .quit.
"""
import os
import pty
import select
import subprocess
import sys
import tempfile
import time

# (what it shows, standard input, standard output, standard error)
PIPE_CASES = [
    (
        "statements run as in a script, in one scope kept between entries",
        'int n = 2;\nint sq(int x) { return x * x; }\nprint("n=" + sq(n + 1));\nn = n + 1;\nprint(n);\n',
        "n=9\n3\n",
        "",
    ),
    (
        "a bare expression shows its value and type",
        'int n = 41;\nn + 1\n"a" + 1\n2.5 * 2\nn == 41\nstr_contains("abc", "d")\nn++\nn\n',
        "42 (int)\na1 (string)\n5 (float)\ntrue (bool)\nfalse (bool)\n41 (int)\n42 (int)\n",
        "",
    ),
    (
        "an entry goes on until its brackets close and it ends",
        "int f(int x) {\n  if (x > 1) {\n    return x;\n  }\n  return 0;\n}\nprint(\nf(5)\n);\nprint(\"a\n b\");\nf(\n1)\n",
        "5\na\n b\n0 (int)\n",
        "",
    ),
    (
        "after an if, a line starting with else goes on with it; any other line runs it",
        'int x = 2;\nif (x > 3) {\n  print("big");\n}\nelse {\n  print("small");\n}\n'
        'if (x == 2) { print("two"); }\nprint("next");\nif (false) { print(1); }\n\n'
        'if (x == 2) { print("last"); }',
        "small\ntwo\nnext\nlast\n",
        "",
    ),
    (
        "an error shows its message and line; the session goes on with the state it left",
        "int a = 1;\na = 2; a = nope; a = 3;\nprint(a);\nprint(\"x\" - 1);\nprint(\"after\");\n",
        "2\nafter\n",
        "Runtime Error: Variable 'nope' not found!\n  at line 2\nstoi\n  at line 4\n",
    ),
    (
        "a loop of arithmetic that fails leaves its variables as the failing pass found them",
        "float a = 0.5;\nint d = 2;\nfor (int i = 0; i < 5; i++) { a = a + 1.25; d = d - 1; a = a + 7 % d; }\n"
        "print(a + \" \" + d + \" \" + i);\n",
        "3 0 1\n",
        "Runtime Error: Modulo by zero\n  at line 3\n",
    ),
    (
        "syntax and lexical errors name the line of the session",
        "print(1);\nprint(2)\nprint(3);\n# no\nprint(4);\nreturn 5;\nx\n",
        "1\n4\n",
        "Syntax Error: Expected token 14 got 'print' line 3\n  at line 3\n"
        "Runtime Error: Unknown character '#' at line 4\n  at line 4\n"
        "Runtime Error: return outside a function\n  at line 6\n"
        "Runtime Error: Variable 'x' not found!\n  at line 7\n",
    ),
    (
        "what stands at the end of input runs as it is",
        "print(1);\nprint(2",
        "1\n",
        "Syntax Error: Expected token 9 got '' line 3\n  at line 3\n",
    ),
    (
        "input() reads the lines after the statement that asks",
        "string name = input();\nGrace\nprint(\"hi \" + name);\nprint(input() + \"!\");\n",
        "hi Grace\n!\n",
        "",
    ),
    (
        ".vars and .funcs list the global scope; unknown commands are refused",
        "int n = 3;\nstring s = \"t\";\narray a 2;\nbool b(int x, string y) { return true; }\n"
        "void f() { int local = 1; }\nf();\n.vars\n.funcs\n.nothing\n.quit\nprint(\"not run\");\n",
        "array a[2]\nint n = 3\nstring s = t\nbool b(int x, string y)\nvoid f()\n",
        "Unknown command .nothing (.help lists the commands)\n",
    ),
    (
        "includes are found from the working folder and run as libraries",
        'include("lib.vok");\nprint(twice(4));\n',
        "8\n",
        "",
    ),
]

LIBRARY = "int twice(int x) {\n    return x * 2;\n}\nprint(\"dropped\");\n"


def pipe(repl):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lib.vok"), "w") as f:
            f.write(LIBRARY)
        for what, stdin, out, err in PIPE_CASES:
            result = subprocess.run(
                [repl], input=stdin.encode(), capture_output=True, cwd=work, timeout=60
            )
            got_out, got_err = result.stdout.decode(), result.stderr.decode()
            if got_out != out or got_err != err or result.returncode != 0:
                failures.append(
                    f"{what}:\n  stdout {got_out!r}\n  want   {out!r}\n"
                    f"  stderr {got_err!r}\n  want   {err!r}\n  status {result.returncode}"
                )
    return failures


class Terminal:
    def __init__(self, repl, home):
        env = dict(os.environ, TERM="xterm", HOME=home)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(repl, [repl], env)
        self.seen = b""

    def expect(self, text, timeout=10):
        """Reads until `text` has appeared after what was already matched."""
        deadline = time.time() + timeout
        while text.encode() not in self.seen:
            left = deadline - time.time()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                raise AssertionError(f"timed out waiting for {text!r}; the screen had {self.seen!r}")
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            if not chunk:
                raise AssertionError(f"the prompt ended before {text!r}; it had {self.seen!r}")
            self.seen += chunk
        self.seen = self.seen[self.seen.index(text.encode()) + len(text):]

    def send(self, keys):
        os.write(self.fd, keys.encode())

    def close(self):
        _, status = os.waitpid(self.pid, 0)
        return status


def terminal(repl):
    with tempfile.TemporaryDirectory() as home:
        t = Terminal(repl, home)
        try:
            t.expect(".help lists the commands")
            t.expect("vok> ")
            t.send(".help\r")
            t.expect("Line editing and history: ")
            editing = t.seen.startswith(b"on") or b"on (libedit)" in t.seen
            t.expect("vok> ")
            t.send("int n = 41;\r")
            t.expect("vok> ")
            t.send("n + 1\r")
            t.expect("42 (int)")
            t.expect("vok> ")
            t.send("int twice(int x) {\r")
            t.expect("...> ")
            t.send("return x * 2;\r")
            t.expect("...> ")
            t.send("}\r")
            t.expect("vok> ")
            t.send("twice(n)\r")
            t.expect("82 (int)")
            t.expect("vok> ")
            t.send("print(missing);\r")
            t.expect("Runtime Error: Variable 'missing' not found!")
            t.expect("at line 8")  # .help was line 1
            t.expect("vok> ")
            t.send("n + 9\x7f5\r")  # a typing mistake, rubbed out
            t.expect("46 (int)")
            t.expect("vok> ")
            if editing:
                t.send("twice(2)\r")
                t.expect("4 (int)")
                t.expect("vok> ")
                t.send("\x1b[A\r")  # the line before, from the history
                t.expect("4 (int)")
                t.expect("vok> ")
                t.send("twice(3)\x1b[D\x1b[D1\r")  # cursor left twice, then a digit: twice(13)
                t.expect("26 (int)")
                t.expect("vok> ")
            t.send(".quit\r")
            status = t.close()
        except AssertionError as e:
            os.kill(t.pid, 9)
            t.close()
            return [str(e)]
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return [f"the prompt ended with status {status} after .quit"]
    return []


def main():
    repl = os.path.abspath(sys.argv[1])
    failures = {"pipe": pipe, "terminal": terminal}[sys.argv[2]](repl)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
