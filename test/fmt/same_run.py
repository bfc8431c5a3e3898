#!/usr/bin/env python3
"""Runs the suite's script cases formatted, and checks that they do what they did.

    same_run.py --fmt ZIVOREV_FMT --zivorev ZIVOREV --runner VOK_TEST_RUNNER REPOSITORY

The repository's test/scripts and examples folders (some cases run the examples) are copied,
every .vok file of the copy (fixtures too) is formatted in place with `zivorev-fmt -i`, and
vok-test-runner runs every case of the original test/scripts through a stand-in
for zivorev (this file, run as a program). For each case the stand-in runs the interpreter on the
original script and on its formatted copy, with the same arguments, input and environment, from
the matching folders; the two runs must end with the same status and print the same standard
output, and the same standard error once line and column numbers are set aside. It then hands on what the
original run printed, so the runner still checks the case's own expectations.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

LINE_NUMBER = re.compile(rb"line \d+")
# The place of the second line, FILE:LINE:COL.
LINE_AND_COLUMN = re.compile(rb":\d+:\d+$", re.M)
# AddressSanitizer's note when the interpreter unwinds from its own large stack: not a fault, and
# its addresses differ from run to run.
ASAN_STACK_NOTE = re.compile(
    rb"^==\d+==WARNING: ASan is ignoring requested __asan_handle_no_return.*\n"
    rb"(False positive error reports may follow\n)?(For details see \S+\n)?",
    re.M,
)


def stand_in():
    """Runs as zivorev under vok-test-runner."""
    zivorev = os.environ["SAME_RUN_ZIVOREV"]
    original_root = os.environ["SAME_RUN_ORIGINAL"]
    copy_root = os.environ["SAME_RUN_COPY"]
    data = sys.stdin.buffer.read()
    cwd = os.getcwd()
    relative = os.path.relpath(cwd, original_root)
    copy_cwd = cwd if relative.startswith("..") else os.path.join(copy_root, relative)
    copy_args = [
        os.path.join(copy_root, os.path.relpath(a, original_root))
        if os.path.isabs(a) and not os.path.relpath(a, original_root).startswith("..")
        else a
        for a in sys.argv[1:]
    ]
    original = subprocess.run([zivorev] + sys.argv[1:], input=data, capture_output=True, cwd=cwd)
    formatted = subprocess.run([zivorev] + copy_args, input=data, capture_output=True,
                               cwd=copy_cwd)

    # The message and where it happened; the lines after them quote the script's text, which the
    # layout changes.
    def errors(run, root):
        text = ASAN_STACK_NOTE.sub(b"", run.stderr.replace(root.encode(), b"ROOT"))
        first = b"\n".join(text.split(b"\n")[:2])
        return LINE_AND_COLUMN.sub(b":N:C", LINE_NUMBER.sub(b"line N", first))

    problems = []
    if original.returncode != formatted.returncode:
        problems.append(f"exit status {original.returncode} became {formatted.returncode}")
    if original.stdout != formatted.stdout:
        problems.append(f"stdout {original.stdout[-400:]!r} became {formatted.stdout[-400:]!r}")
    if errors(original, original_root) != errors(formatted, copy_root):
        problems.append(f"stderr {original.stderr[-400:]!r} became {formatted.stderr[-400:]!r}")
    if problems:
        sys.stdout.write("THE FORMATTED SCRIPT RUNS DIFFERENTLY:\n" + "\n".join(problems) + "\n")
        return 125

    sys.stdout.buffer.write(original.stdout)
    sys.stderr.buffer.write(original.stderr)
    sys.stdout.flush()
    sys.stderr.flush()
    if original.returncode < 0:
        signal.signal(-original.returncode, signal.SIG_DFL)
        os.kill(os.getpid(), -original.returncode)
    return original.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--fmt", required=True)
    parser.add_argument("--zivorev", required=True)
    parser.add_argument("--runner", required=True)
    parser.add_argument("--sanitized", action="store_true",
                        help="leave out the cases that overflow the stack, as the sanitizer "
                             "build does")
    parser.add_argument("repository")
    args = parser.parse_args()
    original_root = os.path.realpath(args.repository)

    with tempfile.TemporaryDirectory(prefix="zivorev-fmt-same-run.") as work:
        copy_root = os.path.join(work, "repository")
        for folder in ("test/scripts", "examples"):
            shutil.copytree(os.path.join(original_root, folder), os.path.join(copy_root, folder),
                            symlinks=True)
        scripts = sorted(
            os.path.join(d, f)
            for d, _, names in os.walk(copy_root)
            for f in names
            if f.endswith(".vok") and os.path.isfile(os.path.join(d, f))
        )
        run = subprocess.run([args.fmt, "-i"] + scripts, capture_output=True, text=True,
                             errors="replace")
        # Files with a lexical or syntax error are reported and left as they are.
        unexpected = [line for line in run.stderr.splitlines() if ": error ZV001: " not in line]
        if run.returncode not in (0, 2) or unexpected:
            print(f"zivorev-fmt -i failed (status {run.returncode}):\n{run.stderr}")
            return 1
        changed = sum(
            open(s, "rb").read() != open(os.path.join(original_root, os.path.relpath(s, copy_root)),
                                         "rb").read()
            for s in scripts
        )
        print(f"{len(scripts)} scripts, {changed} changed by formatting")
        if changed == 0:
            print("formatting changed no script: nothing was compared")
            return 1

        stand_in_path = os.path.join(work, "zivorev")
        with open(stand_in_path, "w") as f:
            f.write(f"#!{sys.executable}\nimport sys\nsys.path.insert(0, "
                    f"{os.path.dirname(os.path.abspath(__file__))!r})\n"
                    "import same_run\nsys.exit(same_run.stand_in())\n")
        os.chmod(stand_in_path, 0o755)
        env = dict(os.environ, SAME_RUN_ZIVOREV=os.path.abspath(args.zivorev),
                   SAME_RUN_ORIGINAL=original_root, SAME_RUN_COPY=copy_root)
        cases_root = os.path.join(original_root, "test", "scripts")
        cases = [cases_root]
        if args.sanitized:
            overflow = os.path.join(cases_root, "limits", "stack_overflow")
            cases = sorted(
                os.path.join(d, f)
                for d, _, names in os.walk(cases_root)
                for f in names
                if f.endswith(".vok") and d != overflow
                and "fixtures" not in os.path.relpath(d, cases_root).split(os.sep)
            )
        result = subprocess.run([args.runner, "--zivorev", stand_in_path] + cases,
                                env=env, capture_output=True, text=True, errors="replace")
        failed = [block for block in result.stdout.split("\n") if block.startswith("FAIL")]
        print(result.stdout if failed else result.stdout.splitlines()[-1])
        return 0 if result.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
