#!/usr/bin/env bash
# Every read of input whose size the script does not control stops at one bound (the longest
# text a value can hold, or half the machine's memory): the script itself, an included file,
# input(), read_file() and http_get(). Past it the run ends with "Runtime Error: Out of memory",
# after everything printed before; http_get first ends its curl. Then the endless reads of
# /dev/zero under an address-space limit: running out of memory while reading ends the same way.
#   read-bound.sh <zivorev> <small-memory preload library> <sanitized: 0 or 1>
set -euo pipefail
zivorev="$(realpath "$1")"
small_memory="$(realpath "$2")"
sanitized="$3"
work="$(mktemp -d)"
writer=""
cleanup() {
    if [[ -n "$writer" ]] && kill -0 "$writer" 2> /dev/null; then kill "$writer"; fi
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

mib=$((1024 * 1024))
# The preloaded library reports 512 MiB of memory.
bound=$((256 * mib))
oom="Runtime Error: Out of memory"
failed=0

# check <name> <expected stdout> <expected stderr> <expected status>: compares the last run.
check() {
    local name="$1" out err
    out="$(tr -d '\0' < "$work/stdout")"
    err="$(tr -d '\0' < "$work/stderr")"
    if [[ "$out" == "$2" && "$err" == "$3"* && "$status" == "$4" ]]; then
        echo "PASS: $name"
    else
        echo "FAIL: $name: exit status $status (expected $4)"
        echo "stdout: $(head -c 300 <<< "$out")"
        echo "stderr: $(head -c 300 <<< "$err")"
        failed=1
    fi
}

# zeros <count>: that many zero bytes, then end of data.
zeros() { head -c "$1" /dev/zero; }

# small <script>: runs zivorev on the small machine, with the caller's standard input.
small() {
    set +e
    timeout 120 env LD_PRELOAD="$small_memory" "$zivorev" "$@" > "$work/stdout" 2> "$work/stderr"
    status=$?
    set -e
}

# The main script, read from a pipe: just within the bound it is read whole (and then the
# lexer stops at its first zero byte); a little more stops the read.
small /dev/stdin < <(zeros "$bound")
check "script of exactly the bound" "" "Runtime Error: Unknown character" 1
small /dev/stdin < <(zeros $((bound + 1)))
check "script one byte over the bound" "" "$oom" 1
# A regular file that is too big is refused before it is read.
truncate -s $((bound + 1)) sparse.vok
small sparse.vok
check "script file over the bound" "" "$oom" 1

printf 'print("before");\ninclude("/dev/stdin");\nprint("after");\n' > include.vok
small include.vok < <(zeros $((bound + 1)))
check "include over the bound" "before" "$oom" 1

printf 'print("before");\nstring s = input();\nprint("after");\n' > input.vok
small input.vok < <({ zeros "$bound"; echo; })
check "input() line of exactly the bound" $'before\nafter' "" 0
small input.vok < <(zeros $((bound + 1)))
check "input() line over the bound" "before" "$oom" 1

printf 'print("before");\nstring s = read_file("/dev/stdin");\nprint("after");\n' > read.vok
small read.vok < <({ zeros "$bound"; echo; })
check "read_file() line of exactly the bound" $'before\nafter' "" 0
small read.vok < <({ printf '#'; zeros "$bound"; })
check "read_file() comment line over the bound" "before" "$oom" 1

# A curl that writes zeros for ever and does not end when its reader goes away: only being
# killed ends it. It records how much it wrote and its process id.
mkdir bin
cat > bin/endless.py << 'PY'
import os, time
with open("curl.pid", "w") as f:
    f.write(str(os.getpid()))
chunk = bytes(65536)
written = 0
try:
    while True:
        written += os.write(1, chunk)
        with open("curl.written", "w") as f:
            f.write(str(written))
except BrokenPipeError:
    time.sleep(300)
PY
printf '#!/bin/sh\nexec python3 "%s/bin/endless.py"\n' "$work" > bin/curl
chmod +x bin/curl
printf 'print("before");\nstring s = http_get("http://example.test/");\nprint("after");\n' \
    > fetch.vok
PATH="$work/bin:$PATH" small fetch.vok
check "http_get reply over the bound" "before" "$oom" 1
writer="$(cat curl.pid)"
if kill -0 "$writer" 2> /dev/null; then
    echo "FAIL: http_get left its curl running"
    failed=1
elif (($(cat curl.written) > bound + 4 * mib)); then
    echo "FAIL: http_get read on to $(cat curl.written) bytes"
    failed=1
else
    echo "PASS: http_get ended its curl after $(cat curl.written) bytes"
fi

# Endless reads under an address-space limit of the interpreter's stack and 512 MiB. Sanitizer
# builds reserve terabytes of shadow memory, so they cannot run under such a limit.
if [[ "$sanitized" == 1 ]]; then
    echo "SKIP: endless reads under an address-space limit (sanitizer build)"
else
    limited() {
        set +e
        (ulimit -v $(((256 + 512) * 1024)) && exec "$zivorev" "$@") > "$work/stdout" \
            2> "$work/stderr"
        status=$?
        set -e
    }
    limited /dev/zero
    check "script /dev/zero under a limit" "" "$oom" 1
    printf 'print("before");\ninclude("/dev/zero");\n' > include-zero.vok
    limited include-zero.vok
    check "include /dev/zero under a limit" "before" "$oom" 1
    limited input.vok < /dev/zero
    check "input() from /dev/zero under a limit" "before" "$oom" 1
    printf 'print("before");\nprint(read_file("/dev/zero"));\n' > read-zero.vok
    limited read-zero.vok
    check "read_file /dev/zero under a limit" "before" "$oom" 1
fi
exit "$failed"
