#!/usr/bin/env bash
# Times zivorev-fmt on a script of 100,000 lines or more: the repository's script cases that
# parse, one after another, as they are written (mostly formatted already) and with every line's
# indentation taken away (all to be laid out again).
#
#   bench/fmt.sh [ZIVOREV_FMT]        (default build/src/tools/zivorev-fmt)
set -euo pipefail
cd "$(dirname "$0")/.."
fmt=${1:-build/src/tools/zivorev-fmt}
work=$(mktemp -d "${TMPDIR:-/tmp}/zivorev-fmt-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

parts=()
while IFS= read -r file; do
    # Not a file with an error, nor one with a "#!" line, which may only stand first.
    [[ $(head -c 2 "$file") == "#!" ]] && continue
    status=0
    "$fmt" --check "$file" >/dev/null 2>&1 || status=$?
    ((status < 2)) && parts+=("$file")
done < <(find test/scripts examples -name '*.vok' -type f | sort)
: >"$work/as_written.vok"
while (($(wc -l <"$work/as_written.vok") < 100000)); do
    for file in "${parts[@]}"; do
        cat "$file" >>"$work/as_written.vok"
        echo >>"$work/as_written.vok"
    done
done
# Every line's indentation taken away.
sed -e 's/^[ \t]*//' "$work/as_written.vok" >"$work/unindented.vok"

for name in as_written unindented; do
    script=$work/$name.vok
    "$fmt" "$script" >"$work/$name.out" || { echo "$name: zivorev-fmt failed"; exit 1; }
    best=
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$fmt" "$script" >/dev/null
        took=$((($(date +%s%N) - start) / 1000000))
        [[ -z $best || $took -lt $best ]] && best=$took
    done
    printf '%-11s %7d lines, %8d bytes: %4d ms (best of 5)\n' "$name" "$(wc -l <"$script")" \
        "$(wc -c <"$script")" "$best"
done
