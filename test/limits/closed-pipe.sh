#!/usr/bin/env bash
# A script whose reader goes away (`zivorev x.vok | head -n 1`) ends quietly: no message, no
# death by SIGPIPE, and it stops writing instead of running to its end.
#   closed-pipe.sh <zivorev>
set -euo pipefail
zivorev="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cat > "$work/many.vok" <<'VOK'
int i = 0;
while (i < 1000000) {
    print(i);
    i++;
}
VOK

set +e
first="$("$zivorev" "$work/many.vok" 2> "$work/stderr" | head -n 1)"
status=("${PIPESTATUS[@]}")
set -e
zivorev_status="${status[0]}"

fail() {
    echo "FAIL: $*"
    echo "stderr:"
    cat "$work/stderr"
    exit 1
}
[[ "$first" == "0" ]] || fail "first line is '$first', expected 0"
((zivorev_status < 128)) || fail "zivorev died by signal $((zivorev_status - 128))"
[[ ! -s "$work/stderr" ]] || fail "zivorev wrote to stderr"
echo "PASS: first line 0, exit status $zivorev_status, stderr empty"
