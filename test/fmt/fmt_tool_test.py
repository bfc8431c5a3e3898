#!/usr/bin/env python3
"""The command line of zivorev-fmt: the layout it writes, standard input, -i, --check, --diff, the
indent width, files it refuses, and inputs that must neither crash nor hang it.

    fmt_tool_test.py ZIVOREV_FMT ZIVOREV_CHECK
"""

import os
import random
import re
import stat
import subprocess
import sys
import tempfile

FMT, CHECK = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
TIMEOUT = 60
failures = []


def fail(what):
    failures.append(what)
    print("FAIL", what)


def run(args, stdin=b"", cwd=None):
    return subprocess.run([FMT] + args, input=stdin, capture_output=True, timeout=TIMEOUT,
                          cwd=cwd)


# (what, source, formatted with the default width)
LAYOUTS = [
    ("spaces by token kind",
     "int  n=2 ;print( \"n=\"+sq( n+1 ) ) ;x=-n*2;y=!a;z=--x;w=x++ +1;\n",
     "int n = 2;\nprint(\"n=\" + sq(n + 1));\nx = -n * 2;\ny = !a;\nz = --x;\nw = x++ + 1;\n"),
    ("a block on one line stays; others are indented",
     "if(a<b){print(1);}else{print(2);}\nwhile (x)\n{\nx = 0;\n}\n",
     "if (a < b) { print(1); } else { print(2); }\nwhile (x) {\n    x = 0;\n}\n"),
    ("else and else if follow the brace",
     "if (a) {\n  f();\n}\nelse if (b) {\n  g();\n}\nelse\n{\n  h();\n}\n",
     "if (a) {\n    f();\n} else if (b) {\n    g();\n} else {\n    h();\n}\n"),
    ("for headers",
     "for(int i=0;i<3;i++){}\nfor(;;){}\nfor (int i = 1;;i = i+1) {\n}\n",
     "for (int i = 0; i < 3; i++) {}\nfor (;;) {}\nfor (int i = 1; ; i = i + 1) {\n}\n"),
    ("definitions, arrays, includes, using",
     "int add(int a,int b){\nreturn a+b;\n}\narray a 3;set(a,0,get(a,1));\n"
     "include(\"lib.vok\");using a.b;global int g=round(2.5)+random(1,6);vok();\n",
     "int add(int a, int b) {\n    return a + b;\n}\narray a 3;\nset(a, 0, get(a, 1));\n"
     "include(\"lib.vok\");\nusing a.b;\nglobal int g = round(2.5) + random(1, 6);\nvok();\n"),
    ("comments stay, on their own line or after code",
     "// top\nint a = 1;   // after\n    // indented wrongly\nif (a) { // opens\n"
     "// inside\nf();\n  // last inside\n}\n// end",
     "// top\nint a = 1; // after\n// indented wrongly\nif (a) { // opens\n    // inside\n"
     "    f();\n    // last inside\n}\n// end\n"),
    ("a comment inside a statement breaks it",
     "int x = 1 + // one\n2;\nif (a) // why\n{\n}\n",
     "int x = 1 + // one\n    2;\nif (a) // why\n{\n}\n"),
    ("one blank line where there were several; none at the edges of blocks",
     "\n\nint a = 1;\n\n\n\nint b = 2;\nif (a) {\n\n  f();\n\n  g();\n\n}\n\n\n",
     "int a = 1;\n\nint b = 2;\nif (a) {\n    f();\n\n    g();\n}\n"),
    ("string literals keep their bytes",
     "print(\"a\\tb\\\"c\\q\");print(\"two\n  lines\"  );\n",
     "print(\"a\\tb\\\"c\\q\");\nprint(\"two\n  lines\");\n"),
    ("a #! line, CRLF line ends",
     "#!/usr/bin/env zivorev\r\nprint(1);\r\n// note\r\n",
     "#!/usr/bin/env zivorev\nprint(1);\n// note\n"),
    ("tokens that would run together keep a space",
     "global + x = 1;\nint f(= a, = b) { return 1; }\nusing a.b;\n",
     "global + x = 1;\nint f(= a, = b) { return 1; }\nusing a.b;\n"),
    ("empty and comment-only files",
     "", ""),
    ("only comments", "  // a\n\n\n// b", "// a\n\n// b\n"),
]


def test_layouts():
    for what, source, want in LAYOUTS:
        got = run(["-"], source.encode())
        if got.returncode != 0 or got.stdout.decode() != want:
            fail(f"layout, {what}: status {got.returncode}\n  got:  {got.stdout!r}\n"
                 f"  want: {want!r}\n  stderr: {got.stderr!r}")
        again = run(["-"], got.stdout)
        if again.stdout != got.stdout:
            fail(f"layout, {what}: formatting twice differs")


def test_indent_width():
    source = b"if (a) {\nif (b) {\nf(1 +\n// c\n2);\n}\n}\n"
    for args, unit in ((["--indent=2"], "  "), (["--indent", "8"], " " * 8), ([], " " * 4)):
        want = (f"if (a) {{\n{unit}if (b) {{\n{unit * 2}f(1 +\n{unit * 3}// c\n{unit * 3}2);\n"
                f"{unit}}}\n}}\n")
        got = run(args + ["-"], source)
        if got.stdout.decode() != want:
            fail(f"indent {args}: got {got.stdout!r}, want {want!r}")
    for bad in (["--indent=0"], ["--indent=17"], ["--indent=x"], ["--indent"], ["--indent="]):
        got = run(bad + ["-"])
        if got.returncode != 64 or b"Usage: zivorev-fmt" not in got.stderr:
            fail(f"{bad} should be refused with status 64, got {got.returncode}")


def test_command_line_errors():
    for args in ([], ["--nope"], ["-i", "-"], ["-i", "--check", "x.vok"],
                 ["--check", "--diff", "x.vok"], ["-", "-"]):
        got = run(args)
        if got.returncode != 64 or b"Usage: zivorev-fmt" not in got.stderr:
            fail(f"{args} should be a usage error (64), got {got.returncode}: {got.stderr!r}")
    got = run(["--help"])
    if got.returncode != 0 or not got.stdout.startswith(b"Usage: zivorev-fmt"):
        fail("--help prints the usage line")


def write(path, text, mode=0o644):
    with open(path, "wb") as f:
        f.write(text)
    os.chmod(path, mode)


MESSY = b"int a=1;\nif(a){print(a);}\nwhile(a>5){\na=a+1;\n}\n"
NEAT = b"int a = 1;\nif (a) { print(a); }\nwhile (a > 5) {\n    a = a + 1;\n}\n"
BROKEN = b"print(1);\nprint(2)\nint x = 1;\n"
UNLEXABLE = b"print(1);\nint x = 1 # 2;\n"


def test_in_place(work):
    messy, neat = os.path.join(work, "messy.vok"), os.path.join(work, "neat.vok")
    write(messy, MESSY, 0o751)
    write(neat, NEAT, 0o640)
    before_messy, before_neat = os.stat(messy), os.stat(neat)
    got = run(["-i", messy, neat])
    if got.returncode != 0 or got.stdout or got.stderr:
        fail(f"-i: status {got.returncode}, {got.stdout!r} {got.stderr!r}")
    if open(messy, "rb").read() != NEAT:
        fail("-i did not write the formatted text")
    after_messy, after_neat = os.stat(messy), os.stat(neat)
    if stat.S_IMODE(after_messy.st_mode) != 0o751:
        fail(f"-i changed the mode to {oct(after_messy.st_mode)}")
    if after_messy.st_ino == before_messy.st_ino:
        fail("-i wrote into the file instead of renaming a new one over it")
    if (after_neat.st_ino, after_neat.st_mtime_ns) != (before_neat.st_ino, before_neat.st_mtime_ns):
        fail("-i rewrote a file that was already formatted")
    leftovers = [n for n in os.listdir(work) if ".fmt-" in n]
    if leftovers:
        fail(f"-i left temporary files: {leftovers}")

    # Through a symbolic link the file it names is rewritten, and the link stays.
    target, link = os.path.join(work, "target.vok"), os.path.join(work, "link.vok")
    write(target, MESSY)
    os.symlink("target.vok", link)
    got = run(["-i", link])
    if not os.path.islink(link) or open(target, "rb").read() != NEAT:
        fail(f"-i through a symbolic link: status {got.returncode} {got.stderr!r}")

    # A folder that cannot be written: the file stays as it was, and the failure is reported.
    if os.geteuid() != 0:
        locked = os.path.join(work, "locked")
        os.mkdir(locked)
        inside = os.path.join(locked, "a.vok")
        write(inside, MESSY)
        os.chmod(locked, 0o555)
        got = run(["-i", inside])
        os.chmod(locked, 0o755)
        if got.returncode != 2 or b"cannot rewrite" not in got.stderr:
            fail(f"-i in a read-only folder: status {got.returncode} {got.stderr!r}")
        if open(inside, "rb").read() != MESSY or os.listdir(locked) != ["a.vok"]:
            fail("-i in a read-only folder touched the folder")


def test_check_and_diff(work):
    messy, neat = os.path.join(work, "c_messy.vok"), os.path.join(work, "c_neat.vok")
    write(messy, MESSY)
    write(neat, NEAT)
    got = run(["--check", neat, messy])
    if got.returncode != 1 or got.stdout != (messy + "\n").encode():
        fail(f"--check lists the file that would change: {got.returncode} {got.stdout!r}")
    got = run(["--check", neat])
    if got.returncode != 0 or got.stdout:
        fail(f"--check on formatted files: {got.returncode} {got.stdout!r}")
    got = run(["--check", "-"], MESSY)
    if got.returncode != 1 or got.stdout != b"<stdin>\n":
        fail(f"--check on standard input: {got.returncode} {got.stdout!r}")
    if open(messy, "rb").read() != MESSY:
        fail("--check changed a file")

    got = run(["--diff", neat])
    if got.returncode != 0 or got.stdout:
        fail(f"--diff on a formatted file: {got.returncode} {got.stdout!r}")
    cases = [
        MESSY,
        b"int a = 1;\n" * 20 + b"int b=2;\n" + b"int c = 3;\n" * 20 + b"int d=4;" ,
        b"if(a){\nf();\n}",
        b"// only\n\n\n\n// comments",
        b"\n\n\nint a = 1;\n",
        # Long enough to be cut before the search: at lines found once, or else in the middle.
        b"".join(f"int v{i}={i};\n".encode() if i % 5 == 0 else f"int v{i} = {i};\n".encode()
                 for i in range(6000)),
        b"".join(b"int  b=2;\n" if i % 7 == 0 else b"int a = 1;\n" for i in range(6000)),
    ]
    for i, original in enumerate(cases):
        path = os.path.join(work, f"d{i}.vok")
        write(path, original)
        want = run([path]).stdout
        got = run(["--diff", path])
        if got.returncode != 1:
            fail(f"--diff exits 1 when a file would change, got {got.returncode}")
        try:
            patched = apply_unified(original, got.stdout, path)
        except ValueError as e:
            fail(f"--diff case {i}: not a valid unified diff ({e}):\n{got.stdout.decode()}")
            continue
        if patched != want:
            fail(f"--diff case {i}: the diff does not give the formatted text:\n"
                 f"{got.stdout.decode()}")


def apply_unified(original, diff, name):
    """Applies a unified diff to `original`, checking its headers and counts strictly."""
    lines = diff.split(b"\n")
    if lines[-1] != b"":
        raise ValueError("no newline at the end")
    lines.pop()
    if lines[0] != b"--- " + name.encode() or lines[1] != b"+++ " + name.encode():
        raise ValueError("headers")
    source = original.split(b"\n")
    source = [l + b"\n" for l in source[:-1]] + ([source[-1]] if source[-1] else [])
    out, at, i = [], 0, 2
    hunk = re.compile(rb"^@@ -(\d+),(\d+) \+(\d+),(\d+) @@$")
    while i < len(lines):
        m = hunk.match(lines[i])
        if not m:
            raise ValueError(f"hunk header {lines[i]!r}")
        a, na, b, nb = map(int, m.groups())
        start = a - 1 if na else a
        if start < at:
            raise ValueError("hunks overlap")
        out += source[at:start]
        at = start
        if b != (len(out) + 1 if nb else len(out)):
            raise ValueError("the new side's start")
        i += 1
        seen_a = seen_b = 0
        while i < len(lines) and not lines[i].startswith(b"@@"):
            mark, text = lines[i][:1], lines[i][1:] + b"\n"
            if i + 1 < len(lines) and lines[i + 1] == b"\\ No newline at end of file":
                text = text[:-1]
                i += 1
            if mark in (b" ", b"-"):
                if at >= len(source) or source[at] != text:
                    raise ValueError(f"context or removed line {text!r} does not match")
                at += 1
                seen_a += 1
            if mark in (b" ", b"+"):
                out.append(text)
                seen_b += 1
            if mark not in (b" ", b"-", b"+"):
                raise ValueError(f"line {lines[i]!r}")
            i += 1
        if (seen_a, seen_b) != (na, nb):
            raise ValueError("hunk counts")
    out += source[at:]
    return b"".join(out)


def test_refused(work):
    for name, text in (("broken.vok", BROKEN), ("unlexable.vok", UNLEXABLE)):
        path = os.path.join(work, name)
        write(path, text)
        before = os.stat(path)
        want = subprocess.run([CHECK, name], capture_output=True, cwd=work, timeout=TIMEOUT).stdout
        if b"error ZV001" not in want:
            fail(f"the checker does not find the error in {name}: {want!r}")
        for args in (["-i"], ["--check"], ["--diff"], []):
            got = run(args + [name], cwd=work)
            if got.returncode != 2 or got.stderr != want:
                fail(f"{args} on {name}: status {got.returncode}, stderr {got.stderr!r}, "
                     f"the checker says {want!r}")
            if args == [] and got.stdout != text:
                fail(f"{name} is not written out unchanged")
            if args != [] and got.stdout:
                fail(f"{args} on {name} printed {got.stdout!r}")
        after = os.stat(path)
        if open(path, "rb").read() != text or after.st_mtime_ns != before.st_mtime_ns:
            fail(f"{name} was touched")
    got = run(["-"], BROKEN)
    if got.returncode != 2 or not got.stderr.startswith(b"<stdin>:2:9: error ZV001: "):
        fail(f"a syntax error on standard input: {got.stderr!r}")
    # Other files are still formatted; the status says that one failed.
    good = os.path.join(work, "good.vok")
    write(good, MESSY)
    got = run(["-i", os.path.join(work, "broken.vok"), good, os.path.join(work, "nowhere.vok"), work])
    if got.returncode != 2 or open(good, "rb").read() != NEAT:
        fail(f"-i goes on past a refused file: {got.returncode}")
    for missing in (os.path.join(work, "nowhere.vok"), work):
        if f"{missing}:1: error ZV004: Error: Could not open file {missing}".encode() not in got.stderr:
            fail(f"an unreadable {missing} is reported as the checker does: {got.stderr!r}")


def test_never_crashes():
    rng = random.Random(22)
    alphabet = b"int x=1;(){}[]+-*/%!<>&|\"\\\n\t /,.;:print if else while for return global" \
               b" array set get 007 2.5 \x00\xff#"
    inputs = [bytes(rng.choice(alphabet) for _ in range(rng.randint(0, 400))) for _ in range(300)]
    words = [b"if (a) {", b"}", b"else", b"f(", b")", b";", b"// c\n", b"\"s\n\"", b"-", b"!",
             b"for (;;)", b"{", b"int g(", b",", b"x", b"=", b"\n\n", b"global", b"using a.",
             b"print(", b"++", b"#!x\n"]
    inputs += [b" ".join(rng.choice(words) for _ in range(rng.randint(0, 60))) for _ in range(300)]
    depth = 100000
    inputs += [
        b"{" * depth + b"}" * depth,
        b"if (a) {\n" * 5000 + b"}\n" * 5000,
        # Gigabytes of indentation: refused, not laid out.
        b"{\n" * 60000 + b"}\n" * 60000,
        b"x = " + b"-" * depth + b"1;\n",
        b"x = " + b"(" * 5000 + b"1" + b")" * 5000 + b";\n",
        b"x = 1" + b" + 1" * depth + b";\n",
        b"{" * (depth + 10),
        b"print(\"" + b"\\" * 1001,
        b"// " + b"\xff" * 100000,
    ]
    for i, data in enumerate(inputs):
        try:
            got = run(["-"], data)
        except subprocess.TimeoutExpired:
            fail(f"input {i} ({data[:60]!r}...) hangs")
            continue
        if got.returncode not in (0, 2) or b"Sanitizer" in got.stderr or b"runtime error" in got.stderr:
            fail(f"input {i} ({data[:60]!r}...): status {got.returncode} {got.stderr[-300:]!r}")
            continue
        if got.returncode == 0:
            again = run(["-"], got.stdout)
            if again.returncode != 0 or again.stdout != got.stdout:
                fail(f"input {i} ({data[:60]!r}...): formatting twice differs")
        elif got.stdout != data:
            fail(f"input {i}: a refused text is not written out unchanged")


def main():
    test_layouts()
    test_indent_width()
    test_command_line_errors()
    with tempfile.TemporaryDirectory(prefix="zivorev-fmt-test.") as work:
        test_in_place(work)
        test_check_and_diff(work)
        test_refused(work)
    test_never_crashes()
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
