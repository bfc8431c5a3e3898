#!/usr/bin/env bash
# Under any limit on the address space (ulimit -v) a runaway recursion ends with "Runtime Error:
# Stack overflow", status 1, never by a signal: the stack guard follows the stack that could be
# had, down to the bare stack of the first thread when no thread can be made. The limits run
# from the least the interpreter starts with upwards, with the stack's own limit as it is and
# unlimited. Sanitizer builds reserve terabytes of shadow memory, so they skip this.
#   address-space.sh <zivorev> <sanitized: 0 or 1>
set -euo pipefail
zivorev="$1"
if [[ "$2" == 1 ]]; then
    echo "SKIP: sanitizer build"
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf 'print("start");\n' > "$work/start.vok"
cat > "$work/deep.vok" << 'VOK'
int down(int n) {
    if (n > 100000000) { return 0; }
    return down(n + 1);
}
print("start");
print(down(0));
VOK

# run <KiB> <stack limit> <script>: sets status, out and err.
run() {
    set +e
    out="$( (ulimit -s "$2" -v "$1" && exec "$zivorev" "$3") 2> "$work/stderr")"
    status=$?
    set -e
    err="$(head -n 1 "$work/stderr")"
}

# The least limit, to 64 KiB, under which the interpreter runs a script at all: below it the
# loader cannot even map the libraries.
low=1024
high=65536
run "$high" 8192 "$work/start.vok"
if [[ "$out" != start ]]; then
    echo "FAIL: the interpreter does not start under $high KiB: $err"
    exit 1
fi
while ((high - low > 64)); do
    mid=$(((low + high) / 2))
    run "$mid" 8192 "$work/start.vok"
    if [[ "$out" == start ]]; then high=$mid; else low=$mid; fi
done
echo "the interpreter starts under $high KiB"

failed=0
stacks=(8192)
# Raising the stack's hard limit takes root; the unlimited stack is then tried too.
if (ulimit -s unlimited) 2> /dev/null; then stacks+=(unlimited); fi
for stack in "${stacks[@]}"; do
    for extra in 0 64 128 256 512 1024 2048 3072 4096 6144 8192 12288 16384 32768 65536 \
        262144 1048576; do
        limit=$((high + extra))
        run "$limit" "$stack" "$work/deep.vok"
        if ((status == 1)) && [[ "$out" == start && "$err" == "Runtime Error: Stack overflow" ]]
        then
            continue
        fi
        echo "FAIL: $limit KiB, stack limit $stack: exit status $status, stdout '$out', stderr '$err'"
        failed=1
    done
done
# The limits the fault was first seen under.
for limits in "12000 8192" "22000 ${stacks[-1]}"; do
    read -r v s <<< "$limits"
    run "$v" "$s" "$work/deep.vok"
    if ((status != 1)) || [[ "$err" != "Runtime Error: Stack overflow" || "$out" != start ]]; then
        echo "FAIL: $v KiB, stack limit $s: exit status $status, stderr '$err'"
        failed=1
    fi
done
((failed == 0)) && echo "PASS: every limit ended the recursion with its error"
exit "$failed"
