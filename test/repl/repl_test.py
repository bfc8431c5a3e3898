#!/usr/bin/env python3
"""Tests of zivorev-repl, driven as a person or a pipeline would.

    repl_test.py ZIVOREV_REPL pipe|terminal|interrupt|interrupt-slowed|completion|start

pipe: statements on standard input, no terminal: a table of sessions, each with the whole
standard output, standard error and status it must give. The others run on a pseudo-terminal.
terminal: prompts, continuation lines, an error that does not end the session, line editing and
history (where built with libedit), and .quit. interrupt: Ctrl-C and Ctrl-D. interrupt-slowed:
Ctrl-C the moment a prompt shows. completion: Tab and the history kept across sessions (where
built with libedit). start: a script to start from, and --help and --version.
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time

# (what it shows, standard input, standard output, standard error, exit status): input that had
# errors ends with status 1.
PIPE_CASES = [
    (
        "statements run as in a script, in one scope kept between entries",
        'int n = 2;\nint sq(int x) { return x * x; }\nprint("n=" + sq(n + 1));\nn = n + 1;\nprint(n);\n',
        "n=9\n3\n",
        "",
        0,
    ),
    (
        "a bare expression shows its value and type",
        'int n = 41;\nn + 1\n"a" + 1\n2.5 * 2\nn == 41\nstr_contains("abc", "d")\nn++\nn\n',
        "42 (int)\na1 (string)\n5 (float)\ntrue (bool)\nfalse (bool)\n41 (int)\n42 (int)\n",
        "",
        0,
    ),
    (
        "an expression ended with ; shows its value too; n++; and a call of a void function do not",
        'int x = 2;\nx + 3;\n(x * 2) ;\nx++;\nx;\nvoid g() { }\ng();\nstr_contains("ab", "b");\n'
        '"a" + x;\nint sq(int v) { return v * v; }\nsq(x);\n',
        "5 (int)\n4 (int)\n3 (int)\ntrue (bool)\na3 (string)\n9 (int)\n",
        "",
        0,
    ),
    (
        "an entry goes on until its brackets close and it ends",
        "int f(int x) {\n  if (x > 1) {\n    return x;\n  }\n  return 0;\n}\nprint(\nf(5)\n);\nprint(\"a\n b\");\nf(\n1)\n",
        "5\na\n b\n0 (int)\n",
        "",
        0,
    ),
    (
        "after an if, a line starting with else goes on with it; any other line runs it",
        'int x = 2;\nif (x > 3) {\n  print("big");\n}\nelse {\n  print("small");\n}\n'
        'if (x == 2) { print("two"); }\nprint("next");\nif (false) { print(1); }\n\n'
        'if (x == 2) { print("last"); }',
        "small\ntwo\nnext\nlast\n",
        "",
        0,
    ),
    (
        "an error shows the interpreter's report; the session goes on with the state it left",
        "int a = 1;\na = 2; a = nope; a = 3;\nprint(a);\nprint(\"x\" - 1);\nprint(\"after\");\n",
        "2\nafter\n",
        "Runtime Error: Variable 'nope' not found!\n  at this entry:1:8\n"
        "    a = 2; a = nope; a = 3;\n"
        "stoi\n  at this entry:1:1\n    print(\"x\" - 1);\n"
        "  '-' could not read \"x\" as an integer\n",
        1,
    ),
    (
        "a loop of arithmetic that fails leaves its variables as the failing pass found them",
        "float a = 0.5;\nint d = 2;\nfor (int i = 0; i < 5; i++) { a = a + 1.25; d = d - 1; a = a + 7 % d; }\n"
        "print(a + \" \" + d + \" \" + i);\n",
        "3 0 1\n",
        "Runtime Error: Modulo by zero\n  at this entry:1:56\n"
        "    for (int i = 0; i < 5; i++) { a = a + 1.25; d = d - 1; a = a + 7 % d; }\n",
        1,
    ),
    (
        "syntax and lexical errors name the line within the entry, with a caret and a hint",
        "print(1);\nprint(2)\nprint(3);\n# no\nprint(4);\nreturn 5;\nx\n",
        "1\n4\n",
        "Syntax Error: Expected token 14 got 'print' line 2\n  at this entry:1:9\n"
        "    print(2)\n            ^\n  expected ';' (token 14)\n"
        "Runtime Error: Unknown character '#' at line 1\n  at this entry:1:1\n"
        "    # no\n    ^\n  no token starts with this character; a comment starts with //\n"
        "Runtime Error: return outside a function\n  at this entry:1:1\n"
        "    return 5;\n"
        "Runtime Error: Variable 'x' not found!\n  at this entry:1:1\n    x\n",
        1,
    ),
    (
        "an error in a function names the entry that defined it",
        "int f(int x) {\n  int y = 1;\n  return x / y / 0;\n}\nprint(1);\nprint(f(2));\n",
        "1\n",
        "Runtime Error: Division by zero\n  at entry 1:3:3\n"
        "      return x / y / 0;\n",
        1,
    ),
    (
        "what stands at the end of input runs as it is",
        "print(1);\nprint(2",
        "1\n",
        "Syntax Error: Expected token 9 got '' line 2\n  at this entry:1:8\n"
        "    print(2\n           ^\n  expected ')' (token 9)\n",
        1,
    ),
    (
        "input() reads the lines after the statement that asks",
        "string name = input();\nGrace\nprint(\"hi \" + name);\nprint(input() + \"!\");\n",
        "hi Grace\n!\n",
        "",
        0,
    ),
    (
        ".vars and .funcs list the global scope; unknown commands are refused",
        "int n = 3;\nstring s = \"t\";\narray a 2;\nbool b(int x, string y) { return true; }\n"
        "void f() { int local = 1; }\nf();\n.vars\n.funcs\n.nothing\n.quit\nprint(\"not run\");\n",
        "array a[2]\nint n = 3\nstring s = t\nbool b(int x, string y)\nvoid f()\n",
        "Unknown command .nothing (.help lists the commands)\n",
        1,
    ),
    (
        "includes are found from the working folder and run as libraries",
        'include("lib.vok");\nprint(twice(4));\n',
        "8\n",
        "",
        0,
    ),
    (
        ".load runs a script as the interpreter would, its prints too, in the session's scope",
        'int before = 1;\n.load lib.vok\nprint(twice(before));\n.load missing.vok\n.load bad.vok\nprint(k);\n',
        "dropped\n2\n7\n",
        "Error: Could not open file missing.vok\n"
        "Runtime Error: Division by zero\n  at bad.vok:2:1\n"
        "    print(k / 0);\n",
        1,
    ),
]

LIBRARY = "int twice(int x) {\n    return x * 2;\n}\nprint(\"dropped\");\n"
BAD = "int k = 7;\nprint(k / 0);\n"


def pipe(repl):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "lib.vok"), "w") as f:
            f.write(LIBRARY)
        with open(os.path.join(work, "bad.vok"), "w") as f:
            f.write(BAD)
        for what, stdin, out, err, status in PIPE_CASES:
            result = subprocess.run(
                [repl], input=stdin.encode(), capture_output=True, cwd=work, timeout=60
            )
            got_out, got_err = result.stdout.decode(), result.stderr.decode()
            if got_out != out or got_err != err or result.returncode != status:
                failures.append(
                    f"{what}:\n  stdout {got_out!r}\n  want   {out!r}\n"
                    f"  stderr {got_err!r}\n  want   {err!r}\n  status {result.returncode}"
                )
    return failures


class Terminal:
    def __init__(self, repl, home, args=(), state=None, cwd=None, wrapper=()):
        env = {k: v for k, v in os.environ.items() if k != "XDG_STATE_HOME"}
        env.update(TERM="xterm", HOME=home)
        if state:
            env["XDG_STATE_HOME"] = state
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            if cwd:
                os.chdir(cwd)
            command = [*wrapper, repl, *args]
            os.execve(command[0], command, env)
        self.seen = b""
        self.status = None

    def expect(self, text, timeout=90):
        """Reads until `text` has appeared after what was already matched. The bound only stops a
        prompt that hangs: a sanitizer build on a loaded machine can take many seconds."""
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

    def end_of_input(self, editing):
        """Ctrl-D, once line editing (where built in) holds the terminal: typed while the
        terminal is still in its line mode, the key ends that line and reaches the editor as a
        NUL byte instead."""
        deadline = time.time() + 90
        while editing and termios.tcgetattr(self.fd)[3] & termios.ICANON and time.time() < deadline:
            time.sleep(0.01)
        self.send("\x04")

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        """A failed step leaves no prompt running."""
        if kind is not None:
            killed(self)
        return False

    def close(self, timeout=90):
        """The exit status, once the prompt has ended; a prompt that does not end within the
        bound is killed, and that is a failure."""
        if self.status is not None:
            return self.status
        deadline = time.time() + timeout
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                return status
            if time.time() > deadline:
                os.kill(self.pid, 9)
                _, self.status = os.waitpid(self.pid, 0)
                raise AssertionError(f"the prompt did not end; the screen had {self.seen!r}")
            time.sleep(0.01)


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
            t.expect("at this entry:1:1")  # counted within the entry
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


def session(run):
    """Runs `run(home)` in a fresh home folder; an AssertionError is a failure."""
    with tempfile.TemporaryDirectory() as home:
        try:
            return run(home)
        except AssertionError as e:
            return [str(e)]


def finished(t, what):
    """Waits for the prompt to end; a failure unless it ended by itself with status 0."""
    status = t.close()
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        return [f"the prompt ended with status {status} after {what}"]
    return []


def started(t):
    """Waits for the first prompt and tells whether line editing is built in."""
    t.expect("vok> ")
    t.send(".help\r")
    t.expect("Line editing and history: ")
    editing = t.seen.startswith(b"on")
    t.expect("vok> ")
    return editing


def killed(t):
    try:
        os.kill(t.pid, 9)
    except ProcessLookupError:
        pass
    t.close()


def interrupt(repl):
    """Ctrl-C stops a running entry, whose state stays, or drops the line being typed; Ctrl-D at an
    empty prompt ends the session."""

    def run(home):
        with Terminal(repl, home) as t:
            editing = started(t)
            t.send("int k = 0;\r")
            t.expect("vok> ")
            # The entry says when its loop is running: Ctrl-C is sent only then.
            t.send('k++; print("loop" + "ing"); while (true) { k++; }\r')
            t.expect("looping")
            t.send("\x03")
            t.expect("Interrupted")
            t.expect("stopped by Ctrl-C; what ran before it is kept")
            t.expect("vok> ")
            t.send("k > 0\r")
            t.expect("true (bool)")  # what the entry did is kept
            t.expect("vok> ")
            # Calls without any loop: the interrupt is taken at a call.
            t.send("int f(int n) { if (n > 0) { return f(n - 1) + f(n - 1); } return 1; }\r")
            t.expect("vok> ")
            t.send('print("de" + "ep"); k = f(60);\r')
            t.expect("deep")
            t.send("\x03")
            t.expect("Interrupted")  # at a call: there is no loop
            t.expect("vok> ")
            t.send("k > 0\r")
            t.expect("true (bool)")  # the assignment never happened
            t.expect("vok> ")
            # A script waiting in input() is stopped too.
            t.send('print("wait" + "ing"); string s = input(); print("not run");\r')
            t.expect("waiting")
            t.send("\x03")
            t.expect("Interrupted")
            t.expect("vok> ")
            t.send("nonsense here\x03")  # a line being typed is dropped
            t.expect("vok> ")
            t.send("if (true) {\r")
            t.expect("...> ")
            t.send("\x03")  # so is an unfinished entry
            t.expect("vok> ")
            t.send("1 + 1\r")
            t.expect("2 (int)")
            t.expect("vok> ")
            if not editing:
                # Keys that send escape sequences are dropped, never echoed raw.
                t.send("\x1b[A2 + 2\r")
                t.expect("4 (int)")
                if b"\x1b" in t.seen:
                    raise AssertionError(f"raw escape bytes were shown: {t.seen!r}")
                t.expect("vok> ")
            t.end_of_input(editing)
        return finished(t, "Ctrl-D")

    return session(run)


def interrupt_slowed(repl):
    """Ctrl-C as soon as a prompt shows, with every system call of the prompt slowed by strace:
    the key then comes while the prompt is still being set up, before its read has begun."""
    strace = shutil.which("strace")
    if not strace:
        return ["strace is not installed"]

    # A traced process cannot be stopped by the leak checker of a sanitizer build.
    os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"

    def run(home):
        with Terminal(repl, home, wrapper=(strace, "-f", "-o", "/dev/null")) as t:
            started(t)
            for _ in range(5):
                t.send("if (true) {\r")
                t.expect("...> ")
                t.send("\x03")
                t.expect("vok> ")
                t.send('print("wait" + "ing"); string s = input();\r')
                t.expect("waiting")
                t.send("\x03")
                t.expect("Interrupted")
                t.expect("vok> ")
            # Not Ctrl-D: typed before the prompt's set-up, it is the terminal's end of a line.
            t.send(".quit\r")
        return finished(t, ".quit")

    return session(run)


def completion(repl):
    """Tab completes the names of the session and of the language, never file names; lines are
    kept across sessions in $XDG_STATE_HOME, else ~/.local/state, and only the latest ones."""

    def run(home):
        with open(os.path.join(home, "zfile.vok"), "w") as f:
            f.write("print(1);\n")
        state = os.path.join(home, "state")
        with Terminal(repl, home, state=state, cwd=home) as t:
            if not started(t):
                t.send(".quit\r")
                return finished(t, ".quit")
            for line in ["int counter = 41;", "array buckets 3;", "int twice(int x) { return x * 2; }"]:
                t.send(line + "\r")
                t.expect("vok> ")
            for keys, shown in [
                ("cou\t+ 1\r", "42 (int)"),  # a variable
                ("get(buc\t, 1)\r", "0 (int)"),  # an array
                ("twi\t(4)\r", "8 (int)"),  # a function
                ('str_con\t("ab", "b")\r', "true (bool)"),  # a built-in
                ("pri\t(40+2);\r", "42"),  # a keyword
                ("zf\t\r", "Variable 'zf' not found!"),  # not a file name
            ]:
                t.send(keys)
                t.expect(shown)
                t.expect("vok> ")
            t.end_of_input(True)
            result = finished(t, "Ctrl-D")
        history = os.path.join(state, "zivorev", "history")
        with open(history) as f:
            if "pri" not in f.read():
                return result + [f"{history} does not hold the lines typed"]
        # The next session has them, under either place.
        for place in [state, None]:
            if place is None:
                os.makedirs(os.path.join(home, ".local", "state", "zivorev"))
                os.rename(history, os.path.join(home, ".local", "state", "zivorev", "history"))
            with Terminal(repl, home, state=place, cwd=home) as t:
                started(t)
                t.send("\x1b[A\x1b[A\x1b[A\r")  # .help, zf, then the print before them
                t.expect("42\r\n")
                t.expect("vok> ")
                t.send(".quit\r")
                result += finished(t, ".quit")
        # A long history is cut to its latest lines.
        kept = os.path.join(home, ".local", "state", "zivorev", "history")
        with open(kept, "w") as f:
            f.write("_HiStOrY_V2_\n" + "".join(f"print({i});\n" for i in range(3000)))
        with Terminal(repl, home, cwd=home) as t:
            started(t)
            t.send(".quit\r")
            result += finished(t, ".quit")
        with open(kept) as f:
            lines = f.read().splitlines()
        if len(lines) > 1001 or not lines[-1].startswith(".quit"):
            result.append(f"the history kept {len(lines)} lines, ending {lines[-1:]}")
        return result

    return session(run)


def start(repl):
    """zivorev-repl FILE runs the script as a main script, then prompts in the scope it left."""

    def run(home):
        script = os.path.join(home, "start.vok")
        with open(script, "w") as f:
            f.write('int start = 5;\nint twice(int x) {\n  return x * 2;\n}\nprint("ran");\n'
                    "print(twice(start) / 0);\n")
        with Terminal(repl, home, args=[script]) as t:
            t.expect("ran")
            t.expect("Runtime Error: Division by zero")
            t.expect("at " + script + ":6:1")
            t.expect("vok> ")
            t.send("twice(start)\r")
            t.expect("10 (int)")
            t.expect("vok> ")
            t.send(".quit\r")
        result = finished(t, ".quit")
        for flag, text in [("--help", "Usage: zivorev-repl [FILE]"), ("--version", "zivorev-repl ")]:
            got = subprocess.run([repl, flag], capture_output=True, timeout=60)
            if got.returncode != 0 or not got.stdout.decode().startswith(text) or got.stderr:
                result.append(f"{flag}: status {got.returncode}, stdout {got.stdout!r}")
        missing = subprocess.run([repl, os.path.join(home, "missing.vok")], capture_output=True,
                                 stdin=subprocess.DEVNULL, timeout=60)
        if missing.returncode != 1 or not missing.stderr.startswith(b"Error: Could not open file"):
            result.append(f"a missing FILE: status {missing.returncode}, stderr {missing.stderr!r}")
        return result

    return session(run)


def main():
    repl = os.path.abspath(sys.argv[1])
    modes = {"pipe": pipe, "terminal": terminal, "interrupt": interrupt,
             "interrupt-slowed": interrupt_slowed,
             "completion": completion, "start": start}
    failures = modes[sys.argv[2]](repl)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
