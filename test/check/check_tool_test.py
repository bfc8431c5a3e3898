#!/usr/bin/env python3
r"""Checks of zivorev-check that span many scripts.

    check_tool_test.py ZIVOREV_CHECK SOURCE_DIR ZIVOREV

- Quiet: the example scripts and the benchmark workloads give no finding at all, and no script
  case whose run ends well gets a finding that says the run stops.
- Same messages: for every script case whose run ends with a lexical or syntax error, the checker
  reports that very message followed by a hint in words, at the line and column the interpreter's
  report names (FILE:LINE:COL on its second line).
- JSON: the --format=json output of every checker case is valid UTF-8 JSON with the same findings
  as the text output, where a byte that is no part of a UTF-8 character shows as the text \xNN.
- Command line: no file or an unknown option is a usage error (status 64); --help and --version
  answer on standard output with status 0.
- Output: findings that cannot be written (a full disk, a file size limit) end with the reason on
  standard error and status 74; a reader that went away gets no message and the same status.
- The guide docs/checks.md: every code has its section, every example script prints exactly the
  ```check block after it, and each section's first example reports the section's code.
"""
import json
import os
import pathlib
import re
import resource
import subprocess
import sys
import tempfile

# The warnings that say the run stops there.
STOPS = {"ZV101", "ZV103", "ZV104", "ZV107", "ZV108", "ZV112", "ZV114", "ZV115"}
SYNTAX = re.compile(rb"^(Syntax Error|Parser Error|Unknown statement|Runtime Error: Unknown character)")
WHERE = re.compile(r"  at (.*):(\d+):(\d+)")

failures = []


def run(check, args, cwd):
    return subprocess.run([str(check), *args], cwd=cwd, capture_output=True, timeout=120)


def decoded(raw):
    return raw.decode("utf-8", "surrogateescape")


def shown(raw):
    """Bytes as a JSON finding shows them: UTF-8 characters as they are, other bytes as \\xNN."""
    return raw.decode("utf-8", "backslashreplace")


def findings_of(raw, what):
    """The findings of --format=json output, which must be UTF-8 JSON; None when it is not."""
    try:
        return json.loads(raw.decode("utf-8"))
    except ValueError as e:
        failures.append(f"json: {what}: not UTF-8 JSON: {e}")
        return None


def directive(lines, name):
    prefix = b"// " + name + b": "
    for line in lines:
        if line.startswith(prefix):
            return line[len(prefix):]
    return None


def quiet(check, root):
    scripts = sorted(
        str(p.relative_to(root))
        for folder in ("examples", "bench")
        for p in (root / folder).rglob("*.vok")
    )
    if not scripts:
        failures.append("quiet: no scripts found under examples/ and bench/")
        return
    result = run(check, scripts, root)
    if result.returncode != 0 or result.stdout or result.stderr:
        failures.append("quiet: findings in examples/ or bench/:\n" + decoded(result.stdout + result.stderr))


def clean_runs(check, root):
    cases = 0
    for case in sorted((root / "test" / "scripts").rglob("*.vok")):
        if "fixtures" in case.parts:
            continue
        lines = [l.rstrip(b"\r") for l in case.read_bytes().split(b"\n")]
        status = directive(lines, b"expect-exit")
        if directive(lines, b"expect-stderr") is not None or status not in (None, b"0"):
            continue
        cases += 1
        result = run(check, ["--format=json", case.name], case.parent)
        findings = findings_of(result.stdout, case)
        stops = [f for f in findings or [] if f["code"] in STOPS]
        if stops:
            failures.append(f"clean run: {case}: {stops!r}")
    if cases == 0:
        failures.append("clean run: no script case that runs well found")


def same_messages(check, root, zivorev):
    cases = 0
    for case in sorted((root / "test" / "scripts").rglob("*.vok")):
        if "fixtures" in case.parts:
            continue
        lines = [l.rstrip(b"\r") for l in case.read_bytes().split(b"\n")]
        expected = directive(lines, b"expect-stderr")
        if expected is None or not SYNTAX.match(expected) or directive(lines, b"args") is not None:
            continue
        cases += 1
        result = run(check, ["--format=json", case.name], case.parent)
        findings = findings_of(result.stdout, case)
        if findings is None:
            continue
        found = [f for f in findings if f["code"] == "ZV001"]
        want = shown(expected)
        if not found or not found[0]["message"].startswith(want + ": ") or \
                found[0]["message"] == want + ": ":
            failures.append(f"same message: {case}: expected {want!r} and a hint, got {found!r}")
            continue
        report = subprocess.run([str(zivorev), case.name], cwd=case.parent, capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=120)
        where = decoded(report.stderr).split("\n")[1:2]
        place = WHERE.fullmatch(where[0]) if where else None
        got = (os.path.normpath(found[0]["file"]), found[0]["line"], found[0].get("column"))
        if not place or got != (os.path.normpath(place.group(1)), int(place.group(2)),
                                int(place.group(3))):
            failures.append(f"same message: {case}: reported at {got}, the interpreter at {where}")
        if result.returncode != 1:
            failures.append(f"same message: {case}: exit status {result.returncode}, not 1")
    if cases == 0:
        failures.append("same message: no syntax-error case found")


def json_matches_text(check, root):
    cases = root / "test" / "check" / "cases"
    for case in sorted(cases.glob("*.vok")):
        args = directive(case.read_bytes().split(b"\n"), b"args")
        files = decoded(args).split() if args else [case.name]
        files = [f for f in files if not f.startswith("--")]
        text = run(check, files, cases)
        js = run(check, ["--format=json", *files], cases)
        findings = findings_of(js.stdout, case.name)
        if findings is None:
            continue
        lines = [
            f"{f['file']}:{f['line']}{':' + str(f['column']) if 'column' in f else ''}: "
            f"{f['severity']} {f['code']}: {f['message']}"
            for f in findings
        ]
        if lines != shown(text.stdout).splitlines() or js.returncode != text.returncode:
            failures.append(f"json: {case.name}: differs from the text output")


def command_line(check, root):
    for args in ([], ["--frobnicate", "x.vok"]):
        result = run(check, args, root)
        if result.returncode != 64 or b"Usage: zivorev-check" not in result.stderr or result.stdout:
            failures.append(f"command line {args}: status {result.returncode}, {result.stderr!r}")
    result = run(check, ["--", "-no-such-file.vok"], root)
    if result.returncode != 1 or b"ZV004" not in result.stdout:
        failures.append(f"command line -- -file: {result.stdout!r}")
    answers = {
        "--help": re.compile(rb"\AUsage: zivorev-check .*--version\n", re.S),
        "-h": re.compile(rb"\AUsage: zivorev-check "),
        "--version": re.compile(rb"\Azivorev-check \d+\.\d+\.\d+\n\Z"),
    }
    for option, answer in answers.items():
        result = run(check, [option], root)
        if result.returncode != 0 or not answer.search(result.stdout) or result.stderr:
            failures.append(f"command line {option}: status {result.returncode}, {result.stdout!r}")


def code_listing(check, root):
    """--code lists what the compiler chose: folded constants, operands read in place, a literal
    that keeps its text read as its number, a left variable read in place after a right side
    that only reads and loaded before one that calls, a store into the variable, an empty body's
    return placed on its line, the loop's test last, a counting loop's step and test as one
    before them."""
    with tempfile.TemporaryDirectory() as work:
        folder = pathlib.Path(work)
        (folder / "code.vok").write_text(
            "int n = 2 * 3 - 1;\n"
            "float x = 0.0;\n"
            "while (n > 0) {\n"
            "  x = x + n * 2.0;\n"
            "  x = x + round(x);\n"
            "  n++;\n"
            "}\n"
            "for (int i = 0; i < n; i++) {\n"
            "  x = x * 2;\n"
            "}\n"
            "void nothing() { }\n")
        result = run(check, ["--code", "code.vok"], folder)
        listing = result.stdout.decode(errors="replace")
        wanted = [
            r"Declare +n '5'",                  # 2 * 3 - 1 folded
            r"Declare +x '0\.0'",               # a declaration keeps the literal's text
            r"Jump +to \d+",                    # into the loop's test
            r"Mul_PP +r\d+ = n '2'",            # 2.0 as an operand of * is its number
            r"AddTo_PR +x x r\d+",              # x = x + ... stores into x, reading x in place
            # x is loaded before a right side that calls
            r"LoadV +r\d+ = x\n.*LoadV +r\d+ = x\n.*Builtin",
            r"AddTo_RR +x r\d+ r\d+",
            r"Inc +n",
            r"JumpIfGt_PP +to \d+ n '0'",       # the test after the body
            r"IncJumpIfLt +to \d+ i n\n.*Inc +i\n.*JumpIfLt_PP +to \d+ i n",  # a counting loop
            r"function nothing, line 11: 1 instr.*\n +0  \[ +11\]  Return +''",  # an empty body
        ]
        missing = [w for w in wanted if not re.search(w, listing)]
        if result.returncode != 0 or missing:
            failures.append(f"--code: status {result.returncode}, missing {missing}:\n{listing}")
        (folder / "bad.vok").write_text("int = 1;\n")
        result = run(check, ["--code", "bad.vok"], folder)
        if result.returncode != 1 or b"Syntax Error" not in result.stderr:
            failures.append(f"--code on a syntax error: status {result.returncode}, {result.stderr!r}")


def output(check, root):
    with tempfile.TemporaryDirectory() as work:
        folder = pathlib.Path(work)
        # Warnings only, which would give status 2, and enough of them to fill any pipe.
        (folder / "many.vok").write_text("print(nowhere);\n" * 20000)

        def limited_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        cases = [
            ("/dev/full", "Error: cannot write output: No space left on device\n", None),
            (folder / "out.txt", "Error: cannot write output: File too large\n", limited_size),
        ]
        for target, message, limit in cases:
            with open(target, "wb") as out:
                result = subprocess.run([str(check), "many.vok"], cwd=folder, stdout=out,
                                        stderr=subprocess.PIPE, preexec_fn=limit, timeout=120)
            if result.returncode != 74 or decoded(result.stderr) != message:
                failures.append(f"output to {target}: status {result.returncode}, {result.stderr!r}")
        # The reader goes away before anything is written.
        reader, writer = os.pipe()
        os.close(reader)
        result = subprocess.run([str(check), "many.vok"], cwd=folder, stdout=writer,
                                stderr=subprocess.PIPE, timeout=120)
        os.close(writer)
        if result.returncode != 74 or result.stderr:
            failures.append(f"closed pipe: status {result.returncode}, {result.stderr!r}")


def guide(check, root):
    text = (root / "docs" / "checks.md").read_text()
    codes = re.findall(r"^\| \[(ZV\d+)\]", text, re.M)
    sections = re.findall(r"^## (ZV\d+)$", text, re.M)
    if not codes or codes != sections:
        failures.append(f"guide: the table {codes} and the sections {sections} differ")
    blocks = re.findall(r"^## (ZV\d+)$|^```(\S*)\n(.*?)^```$", text, re.M | re.S)
    section, files, script, first = None, {}, None, True
    for heading, kind, body in blocks:
        if heading:
            section, files, script, first = heading, {}, None, True
        elif kind.startswith("file:"):
            files[kind[5:]] = body
        elif kind == "vok":
            script = body
        elif kind == "check" and script is not None:
            with tempfile.TemporaryDirectory() as work:
                folder = pathlib.Path(work)
                for name, content in {**files, "main.vok": script}.items():
                    (folder / name).write_text(content)
                result = run(check, ["main.vok"], folder)
            got = decoded(result.stdout)
            if got != body:
                failures.append(f"guide: {section}: expected\n{body}got\n{got}")
            if first and f" {section}: " not in got:
                failures.append(f"guide: {section}: its first example does not report it")
            files, script, first = {}, None, False


def main():
    check = pathlib.Path(sys.argv[1]).resolve()
    root = pathlib.Path(sys.argv[2]).resolve()
    zivorev = pathlib.Path(sys.argv[3]).resolve()
    for test in (quiet, clean_runs, json_matches_text, command_line, code_listing, output, guide):
        test(check, root)
    same_messages(check, root, zivorev)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
