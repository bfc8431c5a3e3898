#!/usr/bin/env bash
# Lines are counted within each entry, so a session longer than the interpreter's 32-bit line
# numbers reach, 2,147,483,647 lines, still names the line of its entry, and goes on. Feeding that many
# lines takes a minute even in a Release build, so only Release builds run this.
#   line-count.sh <zivorev-repl>
set -euo pipefail
repl="$1"
err="$(mktemp)"
trap 'rm -f "$err"' EXIT
out="$({ head -c $((2 ** 31 + 5)) /dev/zero | tr '\0' '\n'; printf 'print(nope);\nprint(1);\n'; } |
    "$repl" 2> "$err")" && status=0 || status=$?
expected_err="Runtime Error: Variable 'nope' not found!
  at this entry:1:1
    print(nope);"
if [[ "$status" == 1 && "$out" == 1 && "$(cat "$err")" == "$expected_err" ]]; then
    echo "PASS: an error past line 2,147,483,647"
else
    echo "FAIL: an error past line 2,147,483,647: status $status"
    echo "stdout: $out"
    echo "stderr: $(head -c 300 "$err")"
    exit 1
fi
