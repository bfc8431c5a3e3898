#!/usr/bin/env python3
"""Checks that check_examples.py reports exactly the faulty examples of fixtures/faulty.md.

Usage: checker_test.py ZIVOREV
"""

import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GUIDE = os.path.join(HERE, "fixtures", "faulty.md")


def main():
    with open(GUIDE, encoding="utf-8") as f:
        lines = f.readlines()
    # A marker line names the block that starts on the line below it.
    expected = {n + 2 for n, line in enumerate(lines) if line.startswith("<!-- fault")}
    proc = subprocess.run(
        [sys.executable, os.path.join(HERE, "check_examples.py"), "--zivorev", sys.argv[1], GUIDE],
        capture_output=True,
        text=True,
    )
    reported = {int(m.group(1)) for m in re.finditer(r"^.*faulty\.md:(\d+): ", proc.stdout, re.M)}
    ok = True
    if proc.returncode != 1:
        print(f"checker exit status {proc.returncode}, expected 1")
        ok = False
    for line in sorted(expected - reported):
        print(f"faulty.md:{line}: fault not reported")
        ok = False
    for line in sorted(reported - expected):
        print(f"faulty.md:{line}: correct example reported as faulty")
        ok = False
    if not ok:
        print("checker output:\n" + proc.stdout)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
