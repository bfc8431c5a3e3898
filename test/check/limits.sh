#!/usr/bin/env bash
# zivorev-check under what a script case cannot set up: files that never end, includes of pipes
# and devices, limits on the address space, and big scripts. Each run ends with findings and its
# status: out of memory is a ZV005 error (status 1), an include of anything but a regular file is
# a ZV110 warning and is never waited on, and a big script is checked in a few times its size.
#   limits.sh <zivorev-check> <small-memory preload library> <sanitized: 0 or 1>
set -euo pipefail
check="$(realpath "$1")"
small_memory="$(realpath "$2")"
sanitized="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

mib=$((1024 * 1024))
# The preloaded library reports 512 MiB of memory, so reads stop at 256 MiB.
bound=$((256 * mib))
# The stack the checker reserves at start, as the interpreter does.
stack=$((256 * mib))
oom="Runtime Error: Out of memory"
failed=0

# run <command...>: runs it with a guard against hanging, keeping its output and status.
run() {
    set +e
    timeout 120 "$@" > "$work/stdout" 2> "$work/stderr"
    status=$?
    set -e
}

# expect <name> <expected stdout> <expected status>: compares the last run; nothing on stderr.
expect() {
    local out
    out="$(cat "$work/stdout")"
    if [[ "$out" == "$2" && ! -s "$work/stderr" && "$status" == "$3" ]]; then
        echo "PASS: $1"
    else
        echo "FAIL: $1: exit status $status (expected $3)"
        echo "stdout: $(head -c 300 <<< "$out")"
        echo "stderr: $(head -c 300 "$work/stderr")"
        failed=1
    fi
}

small() { run env LD_PRELOAD="$small_memory" "$check" "$@"; }
# limited <KiB> <command...>: runs it under that limit on the address space.
limited() {
    local kib="$1"
    shift
    run bash -c 'ulimit -v "$1" && shift && exec "$@"' limited "$kib" "$@"
}

# Named files are read whatever they are, up to the bound on reads.
small /dev/stdin < <(head -c $((bound + 1)) /dev/zero)
expect "named pipe over the read bound" "/dev/stdin:1: error ZV005: $oom" 1
small /dev/zero
expect "named /dev/zero" "/dev/zero:1: error ZV005: $oom" 1
truncate -s $((bound + 1)) sparse.vok
small sparse.vok
expect "named file over the read bound" "sparse.vok:1: error ZV005: $oom" 1

# Included files are read only when they are regular files: a pipe nobody writes, standard input
# that never ends, a device.
mkfifo pipe.vok
printf 'include("pipe.vok");\ninclude("/dev/stdin");\ninclude("/dev/zero");\nint x = 1;\n' \
    > devices.vok
mkfifo input
not_regular="is no regular file but a pipe or a device: it is not read, so what it would include is not checked"
run "$check" devices.vok 0<> input
expect "includes of a pipe, standard input and a device" "devices.vok:1:1: warning ZV110: 'pipe.vok' $not_regular
devices.vok:2:1: warning ZV110: '/dev/stdin' $not_regular
devices.vok:3:1: warning ZV110: '/dev/zero' $not_regular" 2

# An included regular file over the read bound.
printf 'include("sparse.vok");\n' > includes-sparse.vok
small includes-sparse.vok
expect "included file over the read bound" "sparse.vok:1: error ZV005: $oom" 1

# Sanitizer builds reserve terabytes of shadow memory, so they cannot run under such limits.
if [[ "$sanitized" == 1 ]]; then
    echo "SKIP: address-space limits (sanitizer build)"
    exit "$failed"
fi

limited $(((stack + 512 * mib) / 1024)) "$check" /dev/zero
expect "named /dev/zero under a limit" "/dev/zero:1: error ZV005: $oom" 1

# A script of 30,000 lines under ever smaller limits: it is checked, or memory runs out and that
# is one finding.
python3 - script.vok << 'PY'
import sys
with open(sys.argv[1], "w") as out:
    for n in range(3000):
        out.write(f"int step{n}(int a) {{\n    int c = a * {n};\n    for (int i = 0; i < 3; i++) {{\n"
                  f"        if (c > {n}) {{\n            c = c - i;\n        }}\n    }}\n"
                  f"    return c;\n}}\nprint(step{n}({n}));\n")
PY
for kib in 100000 150000 200000; do
    limited "$kib" "$check" script.vok
    if [[ "$status" == 0 && ! -s "$work/stdout" && ! -s "$work/stderr" ]] ||
        [[ "$status" == 1 && ! -s "$work/stderr" &&
            "$(cat "$work/stdout")" =~ ^script\.vok:[0-9]+:\ error\ ZV005:\ [^$'\n']*$ ]]; then
        echo "PASS: 30,000 lines under $kib KiB: status $status"
    else
        echo "FAIL: 30,000 lines under $kib KiB: exit status $status"
        echo "stdout: $(head -c 300 "$work/stdout")"
        echo "stderr: $(head -c 300 "$work/stderr")"
        failed=1
    fi
done

# 3.4 million short statements, 37 MB: checked within twice its size besides the stack (the
# tokens of all of it at once would take half a gigabyte).
{
    echo 'int x = 0;'
    { yes 'x = x + 1;' || true; } | head -n 3400000
    echo 'print(x);'
} > big.vok
size=$(stat -c %s big.vok)
limited $(((stack + 2 * size + 64 * mib) / 1024)) "$check" big.vok
expect "37 MB script within twice its size" "" 0
exit "$failed"
