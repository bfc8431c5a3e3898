#!/usr/bin/env bash
# Runs script cases with zivorev under valgrind memcheck: any invalid access, use of an undefined
# value or leak fails the case (exit status 9) and is shown at the end. Cases run in parallel.
#   memcheck.sh <zivorev> <vok-test-runner> [<case.vok | folder> ...]   (default: test/scripts)
# zivorev should be a build without sanitizers, for example build/zivorev. JOBS sets the number
# of cases run at once (default: the number of processors).
set -euo pipefail
zivorev="$(realpath "$1")"
runner="$(realpath "$2")"
shift 2
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if (($# == 0)); then set -- "$here/../scripts"; fi
jobs="${JOBS:-$(nproc)}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/logs"
# valgrind writes to a log file of its own, so that stderr holds only what zivorev writes.
cat > "$work/zivorev" <<WRAPPER
#!/bin/sh
exec valgrind -q --error-exitcode=9 --leak-check=full --log-file="$work/logs/%p.log" "$zivorev" "\$@"
WRAPPER
chmod +x "$work/zivorev"

find "$@" -name '*.vok' -not -path '*/fixtures/*' | sort > "$work/cases"
status=0
xargs -P "$jobs" -n 1 -d '\n' "$runner" --zivorev "$work/zivorev" < "$work/cases" \
    > "$work/report" || status=1
grep -E '^(PASS|FAIL) ' "$work/report" | cut -d' ' -f1 | sort | uniq -c
grep -v -E '^PASS |^[0-9]+ passed, [0-9]+ failed$' "$work/report" || true
for log in "$work/logs"/*.log; do
    if [[ -s "$log" ]]; then
        echo "--- valgrind: $log"
        cat "$log"
        status=1
    fi
done
exit "$status"
