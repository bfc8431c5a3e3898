#!/usr/bin/env bash
# read_file reads no further than the first meaningful line: here the file is a pipe that never
# ends, so reading on would never return.
#   endless-file.sh <zivorev>
set -euo pipefail
zivorev="$1"
work="$(mktemp -d)"
writer=""
cleanup() {
    if [[ -n "$writer" ]]; then kill "$writer" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/endless.txt"
# Comment and empty lines first, then the line, then more lines for as long as anyone reads.
{ printf '# settings\n\n\nname=demo\n'; yes 'more'; } > "$work/endless.txt" 2> /dev/null &
writer=$!

cat > "$work/read.vok" <<'VOK'
print(read_file("endless.txt"));
print("done");
VOK

set +e
out="$(cd "$work" && timeout 20 "$zivorev" read.vok 2>&1)"
status=$?
set -e
if ((status != 0)) || [[ "$out" != $'name=demo\ndone' ]]; then
    echo "FAIL: exit status $status (124 is the time limit), output:"
    echo "$out"
    exit 1
fi
echo "PASS: read_file stopped at its first meaningful line"
