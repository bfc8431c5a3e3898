#!/usr/bin/env bash
# Lints manual pages with groff and mandoc: prints their warnings and exits 1 on any.
#   lint_man.sh PAGE...        (exit 77, a skip, when groff or mandoc is missing)
set -euo pipefail
for tool in groff mandoc; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
status=0
for page in "$@"; do
    warnings="$(groff -man -ww -z "$page" 2>&1)$(mandoc -Tlint "$page" 2>&1)" || true
    if [[ -n "$warnings" ]]; then
        echo "$page:"
        echo "$warnings"
        status=1
    fi
done
exit "$status"
