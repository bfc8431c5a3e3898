#!/usr/bin/env bash
# A session counts its lines in the interpreter's 32-bit line numbers: past the largest,
# 2,147,483,647, every line is reported as that one, and the session goes on. Feeding that many
# lines takes a minute even in a Release build, so only Release builds run this.
#   line-count.sh <zivorev-repl>
set -euo pipefail
repl="$1"
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
out="$({ head -c $((2 ** 31 + 5)) /dev/zero | tr '\0' '\n'; printf 'print(nope);\nprint(1);\n'; } |
    "$repl" 2> "$err")" && status=0 || status=$?
expected_err="Runtime Error: Variable 'nope' not found!
  at line 2147483647"
if [[ "$status" == 0 && "$out" == 1 && "$(cat "$err")" == "$expected_err" ]]; then
    echo "PASS: an error past line 2,147,483,647"
else
    echo "FAIL: an error past line 2,147,483,647: status $status"
    echo "stdout: $out"
    echo "stderr: $(head -c 300 "$err")"
    exit 1
fi
