#!/usr/bin/env bash
# Runs the benchmark workloads under zivorev and under the Python, Lua and Tcl
# versions of the same programs, checks every run's output, and prints the
# median wall time and peak RSS per language, the zivorev/peer ratios and
# their geometric mean over the four shared workloads.
#
# Exit status: 0 when every run printed its expected output, 1 when any run
# did not (or failed, or timed out), 2 for a usage or setup error.

set -uo pipefail
export LC_ALL=C # EPOCHREALTIME and printf must use "." as the decimal point

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(dirname "$bench_dir")

zivorev="$repo_dir/build/zivorev"
shared_dir="$repo_dir/../shared/bench"
runs=5
filter=""
timeout_s=300
raw_file=""

usage() {
    cat <<EOF
Usage: bench/run.sh [options]

  -z PATH    zivorev binary (default: build/zivorev in the repository)
  -n RUNS    timed runs per workload and language, after one warm-up (default: 5)
  -w REGEX   only the workloads whose name matches this extended regex, e.g. 'fib|loop'
  -s DIR     folder of the shared workloads (default: ../shared/bench beside the repository)
  -t SECONDS time limit of a single run (default: 300)
  -o FILE    also write every timed run to FILE (tab-separated:
             workload, language, run, seconds, peak RSS in KiB)
  -h         this help

Workloads: the .vok files of the shared folder and of bench/workloads/. Each
states its expected output in a comment "// expected output: ...". Peers are
bench/peers/<workload>.py, .lua and .tcl, run with python3 -S, lua5.4 and tclsh.
EOF
}

die() {
    echo "run.sh: $*" >&2
    exit 2
}

while getopts ":z:n:w:s:t:o:h" opt; do
    case $opt in
    z) zivorev=$OPTARG ;;
    n) runs=$OPTARG ;;
    w) filter=$OPTARG ;;
    s) shared_dir=$OPTARG ;;
    t) timeout_s=$OPTARG ;;
    o) raw_file=$OPTARG ;;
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
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "the number of runs must be a positive integer, not '$runs'"
[[ $timeout_s =~ ^[1-9][0-9]*$ ]] || die "the time limit must be a positive number of seconds, not '$timeout_s'"
if [[ -n $filter ]]; then
    # grep returns 2 for a malformed pattern, which must not pass as "no match".
    echo | grep -Eq -- "$filter" 2>/dev/null
    [[ $? -le 1 ]] || die "the filter '$filter' is not a valid extended regex"
fi

# --- tools -----------------------------------------------------------------

[[ -f $zivorev && -x $zivorev ]] ||
    die "no zivorev binary at '$zivorev'; build it (cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build -j) or pass -z"

# Language names as they appear in the table, in the interleaving order.
langs=(zivorev)
declare -A peer_ext=([python3]=py [lua5.4]=lua [tclsh]=tcl)
declare -A peer_package=([python3]=python3 [lua5.4]=lua5.4 [tclsh]=tcl)
for lang in python3 lua5.4 tclsh; do
    if command -v "$lang" >/dev/null 2>&1; then
        langs+=("$lang")
    else
        echo "note: $lang not found (Debian package ${peer_package[$lang]}): its peer is skipped" >&2
    fi
done

gnu_time=""
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M -o /dev/null true 2>/dev/null; then
    gnu_time=/usr/bin/time
else
    echo "note: GNU time not found at /usr/bin/time (Debian package time): peak RSS is not measured" >&2
fi
timeout_cmd=()
if command -v timeout >/dev/null 2>&1; then
    timeout_cmd=(timeout "$timeout_s")
else
    echo "note: timeout (coreutils) not found: runs have no time limit" >&2
fi

# --- workloads ---------------------------------------------------------------

workloads=()        # names, in table order
declare -A vok_of   # name -> script path
declare -A expected # name -> expected output
declare -A is_shared
shared_names=(fib loop sieve strings)

add_workload() { # path, shared-or-not
    local path=$1 name
    name=$(basename "$path" .vok)
    [[ -z $filter ]] || grep -Eq -- "$filter" <<<"$name" || return 0
    [[ -z ${vok_of[$name]:-} ]] || die "two workloads are named '$name': ${vok_of[$name]} and $path"
    workloads+=("$name")
    vok_of[$name]=$path
    expected[$name]=$(sed -n 's|^// expected output: ||p' "$path" | head -n 1)
    [[ -n ${expected[$name]} ]] || die "$path has no '// expected output: ...' comment"
    [[ $2 == shared ]] && is_shared[$name]=1
}

if [[ -d $shared_dir ]]; then
    shared_dir=$(cd "$shared_dir" && pwd)
    for name in "${shared_names[@]}"; do
        if [[ -f $shared_dir/$name.vok ]]; then
            add_workload "$shared_dir/$name.vok" shared
        else
            echo "note: the shared workload $name.vok is missing from $shared_dir" >&2
        fi
    done
else
    echo "note: no shared workloads at $shared_dir (use -s): the geometric mean is left out" >&2
fi
for path in "$bench_dir"/workloads/*.vok; do
    [[ -f $path ]] && add_workload "$path" own
done
[[ ${#workloads[@]} -gt 0 ]] || die "no workload matches the filter '$filter'"

# --- running -----------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/zivorev-bench.XXXXXX") || die "cannot create a temporary folder"
trap 'rm -rf "$work"' EXIT
[[ -z $raw_file ]] || printf 'workload\tlanguage\trun\tseconds\tpeak_rss_kib\n' >"$raw_file" ||
    die "cannot write $raw_file"

declare -A times rss failed # "workload|lang" -> space-separated microseconds / KiB; 1 if any run failed
mismatches=0

command_for() { # workload, lang -> sets cmd; returns 1 when the language has no version of it
    local name=$1 lang=$2 peer
    if [[ $lang == zivorev ]]; then
        cmd=("$zivorev" "${vok_of[$name]}")
        return 0
    fi
    peer="$bench_dir/peers/$name.${peer_ext[$lang]}"
    [[ -f $peer ]] || return 1
    case $lang in
    python3) cmd=(python3 -S "$peer") ;;
    *) cmd=("$lang" "$peer") ;;
    esac
}

# Runs one workload in one language once, checks its output and, for a timed
# run (label other than "warm-up"), records its wall time and peak RSS.
run_once() { # workload, lang, label
    local name=$1 lang=$2 label=$3 key="$1|$2" start end status micros peak got
    command_for "$name" "$lang" || return 0
    start=$EPOCHREALTIME
    if [[ -n $gnu_time ]]; then
        "${timeout_cmd[@]}" "$gnu_time" -f %M -o "$work/time" "${cmd[@]}" >"$work/out" 2>"$work/err" </dev/null
    else
        "${timeout_cmd[@]}" "${cmd[@]}" >"$work/out" 2>"$work/err" </dev/null
    fi
    status=$?
    end=$EPOCHREALTIME
    micros=$((${end/./} - ${start/./}))
    peak=""
    [[ -n $gnu_time && -s $work/time ]] && peak=$(tail -n 1 "$work/time")
    [[ $peak =~ ^[0-9]+$ ]] || peak=""

    got=$(<"$work/out")
    if [[ $status -ne 0 || $got != "${expected[$name]}" ]]; then
        mismatches=$((mismatches + 1))
        failed[$key]=1
        {
            echo
            echo "!!! MISMATCH: $name under $lang, $label"
            if [[ $status -eq 124 && ${#timeout_cmd[@]} -gt 0 ]]; then
                echo "    timed out after ${timeout_s}s"
            elif [[ $status -ne 0 ]]; then
                echo "    exit status $status"
            fi
            echo "    expected: ${expected[$name]}"
            echo "    got:      $(head -c 400 "$work/out" | head -n 5)"
            [[ -s $work/err ]] && echo "    stderr:   $(head -c 400 "$work/err" | head -n 5)"
            echo "    command:  ${cmd[*]}"
        } >&2
        return 0
    fi
    [[ $label == warm-up ]] && return 0
    times[$key]+="$micros "
    rss[$key]+="${peak:-0} "
    [[ -z $raw_file ]] || printf '%s\t%s\t%s\t%d.%06d\t%s\n' "$name" "$lang" "${label#run }" \
        $((micros / 1000000)) $((micros % 1000000)) "${peak:-}" >>"$raw_file"
}

echo "zivorev: $zivorev" >&2
echo "languages: ${langs[*]}; $runs timed runs after a warm-up, languages interleaved" >&2
for name in "${workloads[@]}"; do
    printf '%-10s warm-up' "$name" >&2
    for lang in "${langs[@]}"; do run_once "$name" "$lang" warm-up; done
    for ((r = 1; r <= runs; r++)); do
        printf ' %d' "$r" >&2
        for lang in "${langs[@]}"; do run_once "$name" "$lang" "run $r"; done
    done
    echo >&2
done

# --- statistics and table ----------------------------------------------------

median() { # numbers on the command line -> their median (empty for none)
    [[ $# -gt 0 ]] || return 0
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A med_time med_rss # "workload|lang" -> median microseconds / KiB
for name in "${workloads[@]}"; do
    for lang in "${langs[@]}"; do
        key="$name|$lang"
        [[ -n ${times[$key]:-} && -z ${failed[$key]:-} ]] || continue
        # shellcheck disable=SC2086 # the lists are space-separated numbers
        med_time[$key]=$(median ${times[$key]})
        # shellcheck disable=SC2086
        [[ -n $gnu_time ]] && med_rss[$key]=$(median ${rss[$key]})
    done
done

cell() { # workload, lang -> "time RSS" cell text
    local key="$1|$2"
    if [[ -n ${failed[$key]:-} ]]; then
        printf '%-16s' "FAILED"
    elif [[ -z ${med_time[$key]:-} ]]; then
        printf '%-16s' "-"
    elif [[ -n ${med_rss[$key]:-} ]]; then
        awk -v t="${med_time[$key]}" -v m="${med_rss[$key]}" \
            'BEGIN { printf "%-16s", sprintf("%.3fs %5.1fMB", t / 1e6, m / 1024) }'
    else
        awk -v t="${med_time[$key]}" 'BEGIN { printf "%-16s", sprintf("%.3fs", t / 1e6) }'
    fi
}

ratio() { # workload, peer -> zivorev/peer, empty when either is missing
    local z=${med_time["$1|zivorev"]:-} p=${med_time["$1|$2"]:-}
    [[ -n $z && -n $p ]] || return 0
    awk -v z="$z" -v p="$p" 'BEGIN { if (p > 0) printf "%.2f", z / p }'
}

peers=("${langs[@]:1}")
echo
printf '%-10s' "workload"
for lang in "${langs[@]}"; do printf '%-16s' "$lang"; done
for lang in "${peers[@]}"; do printf '%12s' "z/$lang"; done
echo
printf '%-10s' ""
for _ in "${langs[@]}"; do printf '%-16s' "median     RSS"; done
echo

declare -A logs counts # peer -> sum of log ratios / number of shared workloads with a ratio
for name in "${workloads[@]}"; do
    printf '%-10s' "$name"
    for lang in "${langs[@]}"; do cell "$name" "$lang"; done
    for lang in "${peers[@]}"; do
        q=$(ratio "$name" "$lang")
        printf '%12s' "${q:--}"
        if [[ -n $q && -n ${is_shared[$name]:-} ]]; then
            logs[$lang]=$(awk -v s="${logs[$lang]:-0}" -v z="${med_time["$name|zivorev"]}" \
                -v p="${med_time["$name|$lang"]}" 'BEGIN { printf "%.12f", s + log(z / p) }')
            counts[$lang]=$((${counts[$lang]:-0} + 1))
        fi
    done
    echo
done

shared_run=()
for name in "${shared_names[@]}"; do [[ -n ${is_shared[$name]:-} ]] && shared_run+=("$name"); done
if [[ ${#shared_run[@]} -gt 0 && ${#peers[@]} -gt 0 ]]; then
    label="geomean"
    printf '%-10s%*s' "$label" $((16 * ${#langs[@]})) "(ratios over the shared ${shared_run[*]})"
    for lang in "${peers[@]}"; do
        n=${counts[$lang]:-0}
        if [[ $n -eq ${#shared_run[@]} ]]; then
            printf '%12s' "$(awk -v s="${logs[$lang]}" -v n="$n" 'BEGIN { printf "%.2f", exp(s / n) }')"
        elif [[ $n -gt 0 ]]; then
            printf '%12s' "$(awk -v s="${logs[$lang]}" -v n="$n" 'BEGIN { printf "%.2f", exp(s / n) }')($n)"
        else
            printf '%12s' "-"
        fi
    done
    echo
fi
echo
echo "Median wall time of $runs runs and median peak RSS; z/<peer> is zivorev's time divided by the peer's."

if [[ $mismatches -gt 0 ]]; then
    echo >&2
    echo "!!! $mismatches run(s) did not print the expected output; see the MISMATCH reports above." >&2
    exit 1
fi
exit 0
