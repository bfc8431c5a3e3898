#!/usr/bin/env python3
"""Runs every example of a Markdown guide with zivorev and compares what it prints.

An example is a fenced ```vok block, followed (blank lines apart) by an optional ```stdin block,
then an ```output block (the whole standard output) and/or an ```error block (the first lines of
standard error; the run must end with status 1). Without an error block, standard error must be
empty and the status 0. ```file:NAME blocks before an example are written as NAME next to the
script for that example only. Any other fenced block is refused, so no code goes unchecked.

Each example runs as main.vok in a fresh directory, which is also the working directory. With
--sanitized, examples that end in a stack overflow are skipped: under the sanitizers a recursion
that fills the whole stack can trip the sanitizer's own checks, and the script cases of that
kind are not run there either.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(.*)$")
TIMEOUT = 30
# AddressSanitizer's note when the interpreter unwinds from its own large stack: not a fault.
ASAN_STACK_NOTE = re.compile(
    r"^==\d+==WARNING: ASan is ignoring requested __asan_handle_no_return.*\n"
    r"(False positive error reports may follow\n)?(For details see \S+\n)?",
    re.M,
)
SANITIZER_FAULTS = ("ERROR: AddressSanitizer", "LeakSanitizer", "runtime error:")
STACK_OVERFLOW = "Runtime Error: Stack overflow"


class Block:
    def __init__(self, kind, text, line, end):
        self.kind, self.text, self.line, self.end = kind, text, line, end


class Example:
    def __init__(self, source, line):
        self.source, self.line = source, line
        self.files, self.stdin, self.output, self.error = [], None, None, None


def read_blocks(lines, problems, path):
    """Yields the fenced blocks in order, with 1-based start and end line numbers."""
    blocks, i = [], 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        start, kind, body = i + 1, m.group(1).strip(), []
        i += 1
        while i < len(lines) and lines[i].rstrip() != "```":
            body.append(lines[i])
            i += 1
        if i == len(lines):
            problems.append(f"{path}:{start}: code block is never closed")
            break
        blocks.append(Block(kind, "".join(body), start, i + 1))
        i += 1
    return blocks


def only_blank_between(lines, a, b):
    """True when the lines after line a and before line b (1-based) are all blank."""
    return all(not lines[k].strip() for k in range(a, b - 1))


def collect(path):
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    problems, examples, files = [], [], []
    blocks = read_blocks(lines, problems, path)
    i = 0
    while i < len(blocks):
        b = blocks[i]
        if b.kind.startswith("file:"):
            name = b.kind[5:].strip()
            if not name or os.path.isabs(name) or ".." in name.split("/") or name == "main.vok":
                problems.append(f"{path}:{b.line}: bad fixture name '{name}'")
            files.append((name, b.text))
            i += 1
            continue
        if b.kind != "vok":
            problems.append(f"{path}:{b.line}: '{b.kind or 'plain'}' block outside an example")
            i += 1
            continue
        ex = Example(b.text, b.line)
        ex.files, files = files, []
        last, i = b, i + 1
        for kind in ("stdin", "output", "error"):
            if i < len(blocks) and blocks[i].kind == kind and only_blank_between(
                lines, last.end, blocks[i].line
            ):
                setattr(ex, kind, blocks[i].text)
                last, i = blocks[i], i + 1
        if ex.output is None and ex.error is None:
            problems.append(f"{path}:{ex.line}: example has no output or error block after it")
        examples.append(ex)
    if files:
        problems.append(f"{path}: file blocks after the last example")
    return examples, problems


def run(zivorev, ex):
    """Returns a list of mismatch descriptions; empty when the example behaves as shown."""
    with tempfile.TemporaryDirectory(prefix="vok-doc-") as work:
        for name, text in ex.files:
            target = os.path.join(work, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(work, "main.vok"), "w", encoding="utf-8") as f:
            f.write(ex.source)
        try:
            proc = subprocess.run(
                [zivorev, "main.vok"],
                cwd=work,
                input=(ex.stdin or "").encode(),
                capture_output=True,
                timeout=TIMEOUT,
            )
        except subprocess.TimeoutExpired:
            return [f"did not finish within {TIMEOUT} s"]
    out = proc.stdout.decode("utf-8", "replace")
    err = ASAN_STACK_NOTE.sub("", proc.stderr.decode("utf-8", "replace"))
    faults = []
    if any(marker in err for marker in SANITIZER_FAULTS):
        faults.append(f"sanitizer report on standard error:\n{err}---")
    if out != (ex.output or ""):
        faults.append(f"standard output differs\n--- shown\n{ex.output or ''}--- actual\n{out}---")
    if ex.error is None:
        if err:
            faults.append(f"unexpected standard error:\n{err}---")
        if proc.returncode != 0:
            faults.append(f"exit status {proc.returncode}, shown as success")
    else:
        want = ex.error.splitlines()
        got = err.splitlines()[: len(want)]
        if got != want:
            faults.append(f"standard error differs\n--- shown\n{ex.error}--- actual\n{err}---")
        if proc.returncode != 1:
            faults.append(f"exit status {proc.returncode}, expected 1")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zivorev", required=True, help="the interpreter to run")
    parser.add_argument("--sanitized", action="store_true",
                        help="the interpreter runs under sanitizers: skip stack overflows")
    parser.add_argument("guides", nargs="+", help="Markdown files to check")
    args = parser.parse_args()
    zivorev = os.path.abspath(args.zivorev)
    total = failed = skipped = 0
    for path in args.guides:
        examples, problems = collect(path)
        for p in problems:
            print(p)
        failed += len(problems)
        for ex in examples:
            if args.sanitized and (ex.error or "").startswith(STACK_OVERFLOW):
                skipped += 1
                continue
            total += 1
            faults = run(zivorev, ex)
            if faults:
                failed += 1
                print(f"{path}:{ex.line}: example failed")
                for fault in faults:
                    print("  " + fault.replace("\n", "\n  "))
    print(f"{total} examples checked, {failed} problems"
          + (f", {skipped} stack overflows skipped" if skipped else ""))
    return 1 if failed or total == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
