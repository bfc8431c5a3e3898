#!/usr/bin/env bash
# Runs the TextMate grammar tests (textmate/tests/*.vok) with vscode-tmgrammar-test,
# against the JSON grammar as the VS Code manifest declares it and against the
# property-list copy that Sublime Text loads. Installs the test tool into
# editors/node_modules from the npm registry when it is missing. Prints nothing
# and exits 0 when every test passes; otherwise shows what failed and exits 1.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"

log=$(mktemp)
trap 'rm -f "$log"' EXIT

fail() {
  echo "test-grammar: $1" >&2
  [[ -s $log ]] && cat "$log" >&2
  exit 1
}

command -v node >/dev/null && command -v npm >/dev/null ||
  fail "node and npm are needed (Debian packages nodejs and npm)"

tool=node_modules/.bin/vscode-tmgrammar-test
if [[ ! -x $tool ]]; then
  npm ci --no-audit --no-fund --loglevel=error >"$log" 2>&1 || fail "npm ci failed"
fi

node textmate/to-plist.js >"$log" 2>&1 || fail "textmate/to-plist.js failed"
cmp -s "$log" textmate/vok.tmLanguage ||
  fail "textmate/vok.tmLanguage is out of date; run: node editors/textmate/to-plist.js editors/textmate/vok.tmLanguage"
: >"$log"

"$tool" --config vscode/package.json 'textmate/tests/*.vok' >"$log" 2>&1 ||
  fail "grammar tests failed for textmate/vok.tmLanguage.json"

# The default configuration, editors/package.json, declares no grammar, so only
# the property list given here is loaded.
"$tool" -g textmate/vok.tmLanguage 'textmate/tests/*.vok' >"$log" 2>&1 ||
  fail "grammar tests failed for textmate/vok.tmLanguage"

node textmate/test-first-line.js textmate/vok.tmLanguage.json textmate/vok.tmLanguage >"$log" 2>&1 ||
  fail "first-line tests failed"
