#!/usr/bin/env bash
# The guard CI runs: builds the interpreter of a fixed reference commit, then compares it with a
# new build on generated programs of every kind for a few minutes. Behaviour that moves, in
# standard output, the exit status or the first line of standard error (the message), fails the
# run; the differences are left, shrunk, in the results folder. The report's later lines are
# improved on purpose, so they are not compared: the second names the place as FILE:LINE:COL,
# the physical line and column, where the reference names the line the lexer counted.
#
#   test/differential/guard.sh NEW_BINARY WORK_DIR [SECONDS_PER_KIND]
set -euo pipefail

# The last commit of the second execution core: every later core must behave as it does.
reference=a955e48

new=$1
work=$2
seconds=${3:-45}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

if ! git -C "$repo" cat-file -e "$reference^{commit}" 2>/dev/null; then
    echo "guard.sh: the reference commit $reference is not in this clone (a shallow clone?)" >&2
    exit 2
fi
mkdir -p "$work"
if [[ ! -x "$work/build/zivorev" ]]; then
    rm -rf "$work/src" "$work/build"
    mkdir -p "$work/src"
    git -C "$repo" archive "$reference" | tar -x -C "$work/src"
    cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DZIVOREV_TESTS=OFF >/dev/null
    cmake --build "$work/build" -j"$(nproc)" --target zivorev >/dev/null
fi

status=0
for kind in general scope loops sweep; do
    # Fresh seeds each run, so that CI covers new programs over time; the seed is printed, so a
    # difference can be found again with compare.sh --seed.
    seed=$(( $(date +%s) % 1000000 * 100 + 1 ))
    echo "guard: kind $kind from seed $seed"
    python3 "$here/compare.py" --old "$work/build/zivorev" --new "$new" --kind "$kind" \
        --seed "$seed" --count 0 --minutes "$(python3 -c "print($seconds / 60)")" \
        --jobs "$(nproc)" --stderr-lines 1 --results "$work/results-$kind" | tail -n 1 ||
        status=1
done
exit "$status"
