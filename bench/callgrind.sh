#!/usr/bin/env bash
# Counts the instructions zivorev executes for each benchmark workload under
# valgrind's callgrind, and divides them by the workload's number of
# iterations. Counts repeat exactly from run to run, so they show a change in
# the interpreter without the noise of wall time.
#
# Workloads that repeat the same work, or that would take minutes under
# valgrind, are cut before they run: a temporary copy of the script gets a
# smaller loop bound (see the table below), and its output is checked against
# what the cut copy prints.
#
# Exit status: 0 when every workload ran and printed its expected output, 1
# when one did not, 2 for a usage or setup error.

set -uo pipefail
export LC_ALL=C

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$bench_dir")

zivorev="$repo_dir/build/zivorev"
shared_dir="$repo_dir/../shared/bench"
filter=""
keep_dir=""

usage() {
    cat <<EOF
Usage: bench/callgrind.sh [options]

  -z PATH    zivorev binary (default: build/zivorev in the repository)
  -w REGEX   only the workloads whose name matches this extended regex
  -s DIR     folder of the shared workloads (default: ../shared/bench beside the repository)
  -k DIR     keep callgrind's output files in DIR (callgrind.<workload>.out), for
             callgrind_annotate
  -h         this help

Prints per workload the instructions executed (Ir), the same less those of an
empty script (start-up and exit), the iterations and the net Ir per iteration.
EOF
}

die() {
    echo "callgrind.sh: $*" >&2
    exit 2
}

while getopts ":z:w:s:k:h" opt; do
    case $opt in
    z) zivorev=$OPTARG ;;
    w) filter=$OPTARG ;;
    s) shared_dir=$OPTARG ;;
    k) keep_dir=$OPTARG ;;
    h)
        usage
        exit 0
        ;;
    :) die "option -$OPTARG needs a value (see -h)" ;;
    *) die "unknown option -$OPTARG (see -h)" ;;
    esac
done
shift $((OPTIND - 1))
[[ $# -eq 0 ]] || die "unexpected argument '$1' (a workload filter is given with -w)"
if [[ -n $filter ]]; then
    echo | grep -Eq -- "$filter" 2>/dev/null
    [[ $? -le 1 ]] || die "the filter '$filter' is not a valid extended regex"
fi
[[ -f $zivorev && -x $zivorev ]] || die "no zivorev binary at '$zivorev' (pass -z)"
command -v valgrind >/dev/null 2>&1 || die "valgrind not found (Debian package valgrind)"
if [[ -n $keep_dir ]]; then
    mkdir -p "$keep_dir" || die "cannot create $keep_dir"
    keep_dir=$(cd "$keep_dir" && pwd)
fi

# name | cut (sed expression on the script, or -) | expected output after the cut (or - for
# the script's own) | iterations | what one iteration is
table="
fib|s/rep < 10;/rep < 1;/|196418|635621|call of fib (one of the ten repetitions)
loop|-|-|3000000|pass of the while loop
sieve|s/rep < 4;/rep < 1;/|78498|3122047|pass of the outer or the inner loop (one of four repetitions)
strings|-|-|200000|round of ten three-part concatenations and the tests
calls|-|-|2744860|call of tak or depth
loops|-|-|1475667|grid cell or Collatz step
arrays|-|-|1723826|pass of any loop
concat|-|-|154000|pass of either loop
floats|-|-|84000|Newton step, series term or remainder
floatsum|s/i < 2000001;/i < 200001;/|310937.5 1.554688 973384.25|200000|step (200,000 of the 2,000,000)
json_get|-|-|50000|reply
include|-|-|100|inclusion
mandel|-|-|627459|pass of the escape loop
strcmp|-|-|441762|string comparison of the search or the sort (about)
deep|-|-|600300|call of down, 2,000 deep
args8|-|-|200000|call of mix with eight arguments
scope|-|-|1000000|pass of the loop 40 calls deep
"

script_of() { # name -> path of its script, empty when absent
    if [[ -f $shared_dir/$1.vok ]]; then
        echo "$shared_dir/$1.vok"
    elif [[ -f $bench_dir/workloads/$1.vok ]]; then
        echo "$bench_dir/workloads/$1.vok"
    fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/zivorev-callgrind.XXXXXX") || die "cannot create a temporary folder"
trap 'rm -rf "$work"' EXIT

# Runs one script under callgrind; sets ir and got (its standard output).
# Returns 1 when the run failed.
count() { # script, name
    local out="$work/callgrind.$2.out"
    [[ -z $keep_dir ]] || out="$keep_dir/callgrind.$2.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" "$zivorev" "$1" >"$work/stdout" \
        2>"$work/stderr" </dev/null || return 1
    got=$(<"$work/stdout")
    ir=$(sed -n 's/^\(totals\|summary\): *\([0-9]*\).*/\2/p' "$out" | head -n 1)
    [[ $ir =~ ^[0-9]+$ ]]
}

echo "// nothing" >"$work/empty.vok"
count "$work/empty.vok" empty || die "$zivorev does not run an empty script under valgrind"
startup=$ir

echo "zivorev: $zivorev"
echo "start-up and exit (an empty script): $startup Ir"
echo
printf '%-10s %15s %15s %10s %12s  %s\n' workload "Ir" "net Ir" iterations "Ir/iter" "iteration"
failures=0
while IFS='|' read -r name cut cut_expected iterations what; do
    [[ -n $name ]] || continue
    [[ -z $filter ]] || grep -Eq -- "$filter" <<<"$name" || continue
    script=$(script_of "$name")
    if [[ -z $script ]]; then
        echo "note: no script for $name (shared folder: $shared_dir)" >&2
        continue
    fi
    expected=$(sed -n 's|^// expected output: ||p' "$script" | head -n 1)
    if [[ $cut != - ]]; then
        sed "$cut" "$script" >"$work/$name.vok"
        cmp -s "$script" "$work/$name.vok" && die "the cut of $name ($cut) changes nothing in $script"
        script="$work/$name.vok"
        expected=$cut_expected
    fi
    if ! count "$script" "$name" || [[ $got != "$expected" ]]; then
        failures=$((failures + 1))
        printf '%-10s FAILED: expected "%s", got "%s" %s\n' "$name" "$expected" "${got:-}" \
            "$(head -c 200 "$work/stderr" | grep -v '^==' | head -n 2)"
        continue
    fi
    awk -v n="$name" -v ir="$ir" -v s="$startup" -v it="$iterations" -v w="$what" \
        'BEGIN { printf "%-10s %15.0f %15.0f %10d %12.1f  %s\n", n, ir, ir - s, it, (ir - s) / it, w }'
done <<<"$table"

[[ $failures -eq 0 ]] || exit 1
exit 0
