#!/usr/bin/env bash
# Big inputs run in memory proportional to their size, a long script in less than its size: a
# 55 MB script, a 30 MB one of mostly comments, and a string grown to 100 MiB. Each run gets an
# address-space limit (ulimit -v) of a fixed multiple of its input, on top of the interpreter's
# stack, which is reserved whole at start; going over it makes the run fail with "Runtime Error:
# Out of memory". Sanitizer builds reserve terabytes of shadow memory, so there the cases run
# without a limit.
#   memory.sh <zivorev> <folder of limits script cases> <sanitized: 0 or 1>
set -euo pipefail
zivorev="$1"
cases="$2"
sanitized="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mib=$((1024 * 1024))
stack=$((256 * mib))

# Runs <script> (from its own folder) under a limit of <bytes>, and compares stdout with <expected>.
run_limited() {
    local script="$1" limit="$2" expected="$3" out status
    set +e
    out="$(cd "$(dirname "$script")" && {
        if [[ "$sanitized" != 1 ]]; then ulimit -v $((limit / 1024)); fi
        "$zivorev" "$(basename "$script")"
    } 2> "$work/stderr")"
    status=$?
    set -e
    if ((status != 0)) || [[ "$out" != "$expected" ]] || [[ -s "$work/stderr" ]]; then
        echo "FAIL: $script under $((limit / mib)) MiB: exit status $status"
        echo "stdout: $out"
        echo "stderr:"
        cat "$work/stderr"
        exit 1
    fi
    if [[ "$sanitized" == 1 ]]; then
        echo "PASS: $(basename "$script") (sanitizer build: no memory limit)"
    else
        echo "PASS: $(basename "$script") within $((limit / mib)) MiB"
    fi
}

# Five million statements of six tokens each.
{
    echo 'int x = 0;'
    { yes 'x = x + 1;' || true; } | head -n 5000000
    echo 'print(x);'
} > "$work/big.vok"
size=$(stat -c %s "$work/big.vok")
run_limited "$work/big.vok" $((stack + 64 * size + 256 * mib)) 5000000
# Its tokens are made while it is parsed and dropped after each statement, so it runs in little
# more than its own text (keeping all 30 million tokens would take over a gigabyte).
run_limited "$work/big.vok" $((stack + 2 * size + 64 * mib)) 5000000
# It is read in pieces, never held whole, so it runs in less than its own size.
run_limited "$work/big.vok" $((size / 2)) 5000000

# 30 MB of mostly comments: few tokens for its size, which is all the lexer sets room aside for
# (it used to reserve 16 bytes for every byte of the script, 480 MB here).
{
    echo 'int x = 0;'
    { yes '// Counts once more; this comment is long, as comments in a large generated script can be.
x = x + 1;' || true; } | head -n 540000
    echo 'print(x);'
} > "$work/commented.vok"
size=$(stat -c %s "$work/commented.vok")
run_limited "$work/commented.vok" $((stack + 4 * size + 64 * mib)) 270000

# An include runs in the includer's scope itself: twenty of them, with a 10,000,000-element array
# in scope, run in little more than the memory the array takes (40 MB while it holds integers;
# 160 MB as full values). A copy of the scope in and back per include would need twice that.
mkdir -p "$work/include"
{
    echo 'int n = 0;'
    echo 'array big 10000000;'
    echo 'set(big, 9999999, 7);'
    for _ in $(seq 20); do echo 'include("lib.vok");'; done
    echo 'print(get(big, 9999999) + " " + n);'
} > "$work/include/main.vok"
echo 'int n = n + 1;' > "$work/include/lib.vok"
run_limited "$work/include/main.vok" $((stack + 300 * mib)) "7 20"

# The 100 MiB string: the old and the doubled text live side by side while it doubles.
run_limited "$cases/string_100mib.vok" $((stack + 6 * 100 * mib + 128 * mib)) \
    $'true\nfalse\ntrue\ncopied'
