#!/usr/bin/env bash
# Tests the editor wiring of zivorev-check: the Vim compiler file (`:make`
# fills the quickfix list with the findings, each at its file, line and type)
# and the VS Code problem matcher (its pattern takes every line the checker
# prints apart into file, line, severity, code and message).
#
#   bash editors/test-check.sh path/to/zivorev-check
#
# Prints nothing and exits 0 when both work; exits 77 when vim or python3 is
# missing (a skip for ctest).
set -euo pipefail

check="$(realpath "$1")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in vim python3; do
  command -v "$tool" >/dev/null || { echo "test-check: $tool is needed" >&2; exit 77; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/lib"
ln -s "$check" "$work/bin/zivorev-check"
cat >"$work/main.vok" <<'VOK'
include("lib/util.vok");
print(later(1));
int later(int x) {
    return x;
}
print(tail(2));
VOK
cat >"$work/lib/util.vok" <<'VOK'
int tail(int x) {
    if (x > 1) {
        return 1;
    }
    return x;
}
int broken = 1 +;
VOK

# Vim: the quickfix list after :make, one entry a line: file, line, type, text.
(cd "$work" && PATH="$work/bin:$PATH" vim -N -u NONE -i NONE -n -es \
  --cmd "set rtp^=$here/vim" -c 'compiler zivorev' -c 'silent make' \
  -c 'call writefile(map(getqflist(), {_, e -> bufname(e.bufnr) . "|" . e.lnum . "|" . e.col . "|" . e.type . "|" . e.text}), "quickfix.txt")' \
  -c 'qa!' main.vok </dev/null >/dev/null 2>&1) || true
expected="lib/util.vok|7|17|e|ZV001: Parser Error: Unexpected token ';' at line 7: expected a value: a number, a string, true, false, a name, a call or '('"
if [[ "$(cat "$work/quickfix.txt" 2>/dev/null)" != "$expected" ]]; then
  echo "test-check: Vim quickfix list after :make differs:" >&2
  cat "$work/quickfix.txt" >&2 2>/dev/null || echo "(none)" >&2
  exit 1
fi
# Warnings too, once the error is gone.
sed -i 's/1 +;/1;/' "$work/lib/util.vok"
(cd "$work" && PATH="$work/bin:$PATH" vim -N -u NONE -i NONE -n -es \
  --cmd "set rtp^=$here/vim" -c 'compiler zivorev' -c 'silent make' \
  -c 'call writefile(map(getqflist(), {_, e -> bufname(e.bufnr) . "|" . e.lnum . "|" . e.col . "|" . e.type . "|" . e.text[:5]}), "quickfix.txt")' \
  -c 'qa!' main.vok </dev/null >/dev/null 2>&1) || true
expected="$(printf '%s\n' 'main.vok|2|7|w|ZV101:' 'lib/util.vok|2|5|w|ZV102:')"
if [[ "$(cat "$work/quickfix.txt" 2>/dev/null)" != "$expected" ]]; then
  echo "test-check: Vim quickfix list of warnings differs:" >&2
  cat "$work/quickfix.txt" >&2 2>/dev/null || echo "(none)" >&2
  exit 1
fi

# VS Code: the problem matcher's pattern against the checker's own output.
(cd "$work" && "$check" main.vok >output.txt) || true
python3 - "$here/vscode/package.json" "$work/output.txt" <<'PY'
import json, re, sys
manifest = json.load(open(sys.argv[1]))
matchers = {m["name"]: m for m in manifest["contributes"]["problemMatchers"]}
pattern = matchers["zivorev-check"]["pattern"]
regexp = re.compile(pattern["regexp"])
lines = open(sys.argv[2]).read().splitlines()
want = [("main.vok", "2", "7", "warning", "ZV101"), ("lib/util.vok", "2", "5", "warning", "ZV102")]
got = []
for line in lines:
    m = regexp.match(line)
    if not m:
        sys.exit(f"test-check: the problem matcher does not match: {line}")
    got.append(tuple(m.group(pattern[k]) for k in ("file", "line", "column", "severity", "code")))
    if not m.group(pattern["message"]):
        sys.exit(f"test-check: no message taken from: {line}")
if got != want:
    sys.exit(f"test-check: the problem matcher took {got}, not {want}")
m = regexp.match("lib/util.vok:7:17: error ZV001: Parser Error: Unexpected token ';' at line 7: x")
place = m and tuple(m.group(pattern[k]) for k in ("file", "line", "column", "severity"))
if place != ("lib/util.vok", "7", "17", "error"):
    sys.exit(f"test-check: the problem matcher took {place} from a finding with a column")
PY
