#!/usr/bin/env bash
# Times zivorev-check on a generated script of about LINES lines (default 100,000) that mixes
# declarations, functions, loops, conditions, calls and an included library, and prints the best
# of five runs. A benchmark to run by hand, not a test.
#
#   bash test/check/benchmark.sh path/to/zivorev-check [LINES]
set -euo pipefail
check="$(realpath "$1")"
lines="${2:-100000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/lib.vok" <<'VOK'
int libraryLimit = 10;
int clampTo(int n, int limit) {
    int result = n;
    return result;
}
VOK
python3 - "$work/main.vok" "$lines" <<'PY'
import sys
out, target = sys.argv[1], int(sys.argv[2])
parts = ['include("lib.vok");', "int total = 0;", "string log = \"\";", "bool ready = true;"]
n = 0
while len(parts) < target:
    n += 1
    parts += [
        f"int step{n}(int a, string label) {{",
        f"    int c = a * {n % 97} + clampTo(a, libraryLimit);",
        f"    for (int i = 0; i < 3; i++) {{",
        f"        if (c > {n} && ready) {{",
        f"            c = c - i;",
        f"        }} else {{",
        f'            c = c + str_to_int("{n}");',
        f"        }}",
        f"    }}",
        f"    return c + size{n % 7}(label);",
        f"}}",
        f"int size{n % 7}(string s) {{ return 1; }}" if n <= 7 else f"// step {n}",
        f'total = total + step{n}({n}, "s{n}");',
        f'log = log + "step " + {n} + " " + total;',
        f"while (total > {n * 1000}) {{ total = total - 1; }}",
    ]
open(out, "w").write("\n".join(parts) + "\n")
PY
python3 - "$check" "$work" <<'PY'
import subprocess, sys, time
check, work = sys.argv[1], sys.argv[2]
lines = sum(1 for _ in open(f"{work}/main.vok"))
best = None
for _ in range(5):
    start = time.perf_counter()
    result = subprocess.run([check, "main.vok"], cwd=work, capture_output=True)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
findings = result.stdout.decode().splitlines()
print(f"{lines} lines: best of 5 runs {best:.3f} s, {len(findings)} findings")
for f in findings[:5]:
    print(" ", f)
PY
