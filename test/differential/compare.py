#!/usr/bin/env python3
"""Runs generated programs under two zivorev builds and reports every difference.

Each program runs under both binaries in a fresh temporary folder, with standard input from
/dev/null and a time limit; standard output, standard error and the exit status must agree byte
for byte. On a difference the program and both outcomes are saved under the results folder,
and the program is shrunk by deleting lines and blocks for as long as the difference stays.

Usually started through compare.sh, which snapshots the two binaries first.
"""

import argparse
import hashlib
import multiprocessing
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_programs  # noqa: E402

ENV = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "HOME": "/nonexistent"}
# How many leading lines of standard error count (0: all), and the address space a program may
# take (0: no limit). Set before the workers start.
STDERR_LINES = 0
MEMORY_BYTES = 0
OUTPUT_BYTES = 64 << 20


def limit_child():
    # A program that grows without end would otherwise take the shared machine's memory until
    # the kernel kills something; under the limit it ends with the interpreter's own error.
    if MEMORY_BYTES:
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_BYTES, MEMORY_BYTES))
    resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_BYTES, OUTPUT_BYTES))


def run_one(binary, folder, timeout):
    """Returns (stdout, stderr, status); status is the exit code, a negative signal number, or
    'timeout'. Output goes to files outside the program's folder, so that a program printing
    without end fills a file up to OUTPUT_BYTES (and then ends with its error that the file is
    too large) rather than this process's memory."""
    with tempfile.TemporaryDirectory(prefix="vokdiff-out-") as outdir:
        out_path, err_path = os.path.join(outdir, "out"), os.path.join(outdir, "err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            try:
                done = subprocess.run([binary, "main.vok"], cwd=folder,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                      env=ENV, timeout=timeout, preexec_fn=limit_child)
                status = done.returncode
            except subprocess.TimeoutExpired:
                status = "timeout"
        with open(out_path, "rb") as fh:
            stdout = fh.read()
        with open(err_path, "rb") as fh:
            stderr = fh.read()
    return stdout, stderr, status


def write_files(folder, files):
    for rel, text in files.items():
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(text)


def run_both(old, new, files, timeout):
    with tempfile.TemporaryDirectory(prefix="vokdiff-") as folder:
        write_files(folder, files)
        a = run_one(old, folder, timeout)
        b = run_one(new, folder, timeout)
    return counted(a), counted(b)


def counted(outcome):
    if not STDERR_LINES:
        return outcome
    out, err, status = outcome
    return out, b"".join(err.splitlines(True)[:STDERR_LINES]), status


# The errors that end a run where the build's own bounds are met.
BUILD_BOUNDS = (b"Runtime Error: Stack overflow", b"Runtime Error: Out of memory")
# How a run ends at the cap on its output (RLIMIT_FSIZE): killed by SIGXFSZ in builds that left
# the signal alone, or with the report of the failed write and status 1 in those that do not.
OUTPUT_CAP = b"Error: cannot write output: File too large"


def bound(outcome):
    """Which bound ended the run, if one did: a build's own, or the cap on output."""
    out, err, status = outcome
    for b in BUILD_BOUNDS:
        if err.startswith(b):
            return b
    if status == -signal.SIGXFSZ or (status == 1 and err.startswith(OUTPUT_CAP)):
        return OUTPUT_CAP
    return None


def differs(a, b):
    if a[2] == b[2] == "timeout":
        return False  # both cut off, after as much output as each managed
    # How deep a runaway recursion goes, or how far a program gets before memory runs out, is each
    # build's own, and so is which statement meets the bound; a program that also prints without
    # end may meet the cap on output first in one build. Where both runs end at a bound, the
    # output of the one that stopped first must be where the other's began.
    ba, bb = bound(a), bound(b)
    if ba and bb and (ba == bb or OUTPUT_CAP in (ba, bb)):
        if ba == bb != OUTPUT_CAP and a[2] != b[2]:
            return True
        shorter, longer = sorted((a[0], b[0]), key=len)
        return not longer.startswith(shorter)
    # The reference (`a`) stopped at its own bound where the new build went on: the new run must
    # have printed all that the reference did first. A new build that stops at a bound where the
    # reference did not is a difference.
    if ba in BUILD_BOUNDS and not bb:
        return not b[0].startswith(a[0])
    return a != b


def kind_of(a, b):
    """Which parts differ: a short label that a shrunk program must keep."""
    parts = []
    for i, name in enumerate(("stdout", "stderr", "status")):
        if a[i] != b[i]:
            parts.append(name)
    if "timeout" in (a[2], b[2]):
        parts.append("timeout")
    return "+".join(parts)


# ---- shrinking ------------------------------------------------------------------------------

def block_spans(lines):
    """(first, last) line indexes of each brace block: a function, a loop or a whole if chain,
    whose "} else {" lines continue the block rather than end it."""
    spans = []
    stack = []
    for i, line in enumerate(lines):
        stripped = line.strip()
        opens = stripped.endswith("{")
        closes = stripped.startswith("}")
        if closes and not opens and stack:
            spans.append((stack.pop(), i))
        elif opens and not closes:
            stack.append(i)
    return spans


def shrink_text(text, still_differs):
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    changed = True
    while changed:
        changed = False
        # whole blocks first: a function, an if chain or a loop goes at once
        for start, end in sorted(block_spans(lines), key=lambda se: se[0] - se[1]):
            if end >= len(lines):
                continue
            trial = lines[:start] + lines[end + 1:]
            if still_differs("\n".join(trial) + "\n"):
                lines = trial
                changed = True
                break
        if changed:
            continue
        chunk = max(len(lines) // 2, 1)
        while chunk >= 1:
            i = 0
            while i < len(lines):
                trial = lines[:i] + lines[i + chunk:]
                if trial and still_differs("\n".join(trial) + "\n"):
                    lines = trial
                    changed = True
                else:
                    i += chunk
            chunk //= 2
    return "\n".join(lines) + "\n"


def shrink(old, new, files, timeout, label):
    files = dict(files)

    def keeps(trial_files):
        a, b = run_both(old, new, trial_files, timeout)
        return differs(a, b) and kind_of(a, b) == label

    # libraries that the difference does not need go first
    for rel in [r for r in files if r != "main.vok"]:
        trial = dict(files)
        del trial[rel]
        if keeps(trial):
            files = trial
    for rel in ["main.vok"] + sorted(r for r in files if r != "main.vok"):
        def still(text, rel=rel):
            trial = dict(files)
            trial[rel] = text
            return keeps(trial)
        files[rel] = shrink_text(files[rel], still)
    return files


# ---- saving ---------------------------------------------------------------------------------

def save_case(folder, files, outcome_old, outcome_new):
    os.makedirs(folder, exist_ok=True)
    write_files(folder, files)
    for tag, outcome in (("old", outcome_old), ("new", outcome_new)):
        with open(os.path.join(folder, tag + ".stdout"), "wb") as fh:
            fh.write(outcome[0])
        with open(os.path.join(folder, tag + ".stderr"), "wb") as fh:
            fh.write(outcome[1])
        with open(os.path.join(folder, tag + ".status"), "w") as fh:
            fh.write("%s\n" % outcome[2])


REPEATED_PARAM = re.compile(r"^\s*\w+\s+\w+\(([^)]*)\)\s*\{", re.M)


def notes_for(files, outcomes=()):
    """Known causes worth naming beside a difference."""
    notes = []
    for outcome in outcomes:
        if outcome[1].startswith(b"Runtime Error: Out of memory"):
            # how far a program gets before its memory runs out depends on the build
            notes.append("out of memory")
    for text in files.values():
        for m in REPEATED_PARAM.finditer(text):
            names = [p.split()[-1] for p in m.group(1).split(",") if p.split()]
            if len(names) != len(set(names)):
                notes.append("repeated parameter name")
                break
    return sorted(set(notes))


# ---- the run --------------------------------------------------------------------------------

def check_seed(job):
    seed, old, new, timeout, opts = job
    files = gen_programs.Gen(seed, **opts).program()
    a, b = run_both(old, new, files, timeout)
    if not differs(a, b):
        return seed, "same", a[2], None
    if "timeout" in (a[2], b[2]):
        # a loaded machine can miss a limit: try once more with a longer one
        a, b = run_both(old, new, files, timeout * 3)
        if not differs(a, b):
            return seed, "same", a[2], None
    return seed, "differs", (a, b), files


def digest(path):
    with open(path, "rb") as fh:
        return hashlib.sha256(fh.read()).hexdigest()[:12]


class Snapshot:
    """A private copy of a binary that is rebuilt elsewhere; refreshed when the build changes
    and has settled, so that a rebuild in the middle of a program never mixes two builds."""

    def __init__(self, source, folder, tag):
        self.source, self.folder, self.tag = source, folder, tag
        self.path, self.stamp, self.id = None, None, None
        self.refresh(force=True)

    def refresh(self, force=False):
        try:
            st = os.stat(self.source)
        except OSError:
            return False
        stamp = (st.st_mtime_ns, st.st_size)
        if not force and (stamp == self.stamp or time.time() - st.st_mtime < 20):
            return False
        ident = digest(self.source)
        if ident == self.id:
            self.stamp = stamp
            return False
        path = os.path.join(self.folder, "%s-%s" % (self.tag, ident))
        shutil.copy2(self.source, path)
        os.chmod(path, 0o755)
        self.path, self.stamp, self.id = path, stamp, ident
        return True


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--old", required=True, help="reference binary")
    ap.add_argument("--new", required=True, help="binary under test")
    ap.add_argument("--results", default="differential-results", help="folder for differences")
    ap.add_argument("--seed", type=int, default=1, help="first seed")
    ap.add_argument("--count", type=int, default=1000, help="number of programs (0: no limit)")
    ap.add_argument("--minutes", type=float, default=0, help="stop after this long (0: no limit)")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=10.0, help="seconds per program and binary")
    ap.add_argument("--no-shrink", action="store_true", help="save differences unshrunk")
    ap.add_argument("--no-repeated-params", action="store_true",
                    help="generate no function whose parameters repeat a name")
    ap.add_argument("--stderr-lines", type=int, default=0,
                    help="compare only this many leading lines of standard error (0: all)")
    ap.add_argument("--memory-mb", type=int, default=4096,
                    help="address space each program may take, in MiB (0: no limit; needed "
                    "for sanitizer builds)")
    ap.add_argument("--kind", choices=gen_programs.KINDS,
                    help="only programs of this kind (default: all kinds mixed)")
    ap.add_argument("--refresh", action="store_true",
                    help="take a new snapshot of a binary whenever its build changes")
    args = ap.parse_args()

    os.makedirs(args.results, exist_ok=True)
    global STDERR_LINES, MEMORY_BYTES
    STDERR_LINES = args.stderr_lines
    MEMORY_BYTES = args.memory_mb << 20
    # a stopped run still removes its snapshots
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    snapdir = tempfile.mkdtemp(prefix="vokdiff-bin-")
    try:
        return run(args, snapdir)
    finally:
        shutil.rmtree(snapdir, ignore_errors=True)


def run(args, snapdir):
    old = Snapshot(args.old, snapdir, "old")
    new = Snapshot(args.new, snapdir, "new")
    opts = {"repeated_params": not args.no_repeated_params, "kind": args.kind}
    summary = open(os.path.join(args.results, "summary.txt"), "a")

    def log(text):
        print(text, flush=True)
        summary.write(text + "\n")
        summary.flush()

    log("run started %s: old %s (%s), new %s (%s), seeds from %d%s" % (
        time.strftime("%Y-%m-%d %H:%M:%S"), args.old, old.id, args.new, new.id, args.seed,
        ", first %d lines of stderr" % args.stderr_lines if args.stderr_lines else ""))
    deadline = time.time() + args.minutes * 60 if args.minutes else None
    stats = {"same": 0, "differs": 0, "finished": 0, "failed": 0, "timeout": 0}
    seed = args.seed
    batch = max(args.jobs * 20, 20)
    try:
        with multiprocessing.Pool(args.jobs) as pool:
            while True:
                if deadline and time.time() > deadline:
                    break
                if args.count and seed >= args.seed + args.count:
                    break
                if args.refresh:
                    for snap in (old, new):
                        if snap.refresh():
                            log("new snapshot of %s: %s" % (snap.source, snap.id))
                end = seed + batch
                if args.count:
                    end = min(end, args.seed + args.count)
                jobs = [(s, old.path, new.path, args.timeout, opts) for s in range(seed, end)]
                seed = end
                for s, verdict, detail, files in pool.imap_unordered(check_seed, jobs):
                    if verdict == "same":
                        stats["same"] += 1
                        if detail == 0:
                            stats["finished"] += 1
                        elif detail == "timeout":
                            stats["timeout"] += 1
                            # the same in both, but the program tests nothing: worth a look
                            log("both timed out: seed %d" % s)
                        else:
                            stats["failed"] += 1
                        continue
                    stats["differs"] += 1
                    a, b = detail
                    label = kind_of(a, b)
                    folder = os.path.join(args.results, "seed-%d" % s)
                    save_case(os.path.join(folder, "original"), files, a, b)
                    shown = files
                    # a program that runs into the time limit is too slow to shrink by trials
                    if not args.no_shrink and "timeout" not in label:
                        small = shrink(old.path, new.path, files, args.timeout, label)
                        a2, b2 = run_both(old.path, new.path, small, args.timeout)
                        save_case(os.path.join(folder, "shrunk"), small, a2, b2)
                        shown = small
                    notes = notes_for(shown, (a, b))
                    log("DIFFERS seed %d (%s; new build %s)%s: %s" % (
                        s, label, new.id, " [%s]" % ", ".join(notes) if notes else "", folder))
                done = sum(stats[k] for k in ("same", "differs"))
                print("... %d programs, %d differ (%d same: %d ran to the end, %d ended in an "
                      "error, %d timed out in both)" % (done, stats["differs"], stats["same"],
                                                         stats["finished"], stats["failed"],
                                                         stats["timeout"]), flush=True)
    finally:
        log("run ended %s: %d programs (seeds %d to %d), %d differ; of the same, %d ran to the "
            "end, %d ended in an error, %d timed out in both" % (
                time.strftime("%Y-%m-%d %H:%M:%S"), stats["same"] + stats["differs"], args.seed,
                max(seed - 1, args.seed), stats["differs"], stats["finished"], stats["failed"],
                stats["timeout"]))
    return 1 if stats["differs"] else 0


if __name__ == "__main__":
    sys.exit(main())
