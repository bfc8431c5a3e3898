#!/usr/bin/env bash
# Peak memory of a long script: writes a script of about LINES lines (default 100,000) and its
# Lua twin, the same program written as a Lua user would, checks that both print the same line,
# and prints the median peak resident set size of RUNS runs (default 5) of each, and of an empty
# script in each language. A benchmark to run by hand, not a test.
#
#   bench/memory.sh [-z zivorev] [-n runs] [-l lines] [-k folder to keep the scripts in]
set -euo pipefail

zivorev=build/zivorev
runs=5
lines=100000
keep=
while getopts "z:n:l:k:h" opt; do
    case $opt in
    z) zivorev=$OPTARG ;;
    n) runs=$OPTARG ;;
    l) lines=$OPTARG ;;
    k) keep=$OPTARG ;;
    *)
        sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
        [[ $opt == h ]] && exit 0 || exit 2
        ;;
    esac
done
[[ -x $zivorev ]] || { echo "no zivorev binary at $zivorev" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "GNU time is needed at /usr/bin/time (package time)" >&2; exit 2; }
command -v lua5.4 >/dev/null || { echo "lua5.4 is needed (package lua5.4)" >&2; exit 2; }
zivorev=$(realpath "$zivorev")

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    work=$(realpath "$keep")
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

# Groups of ten lines each: arithmetic, an if, a while loop, a call, text, a negation. (A Lua
# chunk holds at most 32,767 local variables, for loops' own included, so no for loop.)
groups=$(((lines - 10) / 10))
awk -v groups="$groups" -v out="$work/long" '
BEGIN {
    v = out ".vok"; l = out ".lua"
    print "// Written by bench/memory.sh." > v; print "-- Written by bench/memory.sh." > l
    print "int total = 0;" > v;        print "local total = 0" > l
    print "int count = 0;" > v;        print "local count = 0" > l
    print "string text = \"\";" > v;   print "local text = \"\"" > l
    print "bool flag = false;" > v;    print "local flag = false" > l
    print "int i = 0;" > v;            print "local i = 0" > l
    print "int bump(int n) {" > v;     print "local function bump(n)" > l
    print "    return n + 1;" > v;     print "    return n + 1" > l
    print "}" > v;                     print "end" > l
    for (k = 1; k <= groups; k++) {
        print "total = total + " k " % 7;" > v;  print "total = total + " k " % 7" > l
        print "if (total > 1000) {" > v;         print "if total > 1000 then" > l
        print "    total = total - 1000;" > v;   print "    total = total - 1000" > l
        print "}" > v;                           print "end" > l
        print "text = \"line \" + " k ";" > v;   print "text = \"line \" .. " k > l
        print "i = 0; while (i < 3) { count = count + i; i++; }" > v
        print "i = 0 while i < 3 do count = count + i i = i + 1 end" > l
        print "total = bump(total);" > v;        print "total = bump(total)" > l
        print "// group " k > v;                 print "-- group " k > l
        print "count = count % 100000;" > v;     print "count = count % 100000" > l
        print "flag = !flag;" > v;               print "flag = not flag" > l
    }
    print "print(total + \" \" + count + \" \" + text + \" \" + flag);" > v
    print "print(total .. \" \" .. count .. \" \" .. text .. \" \" .. tostring(flag))" > l
}'
: >"$work/empty.vok"
: >"$work/empty.lua"

want=$(lua5.4 "$work/long.lua")
got=$("$zivorev" "$work/long.vok")
if [[ $got != "$want" ]]; then
    echo "!!! MISMATCH: zivorev printed '$got', lua5.4 '$want'" >&2
    exit 1
fi

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
peak() { # command... -> median peak RSS in KiB
    local samples=() i
    for ((i = 0; i < runs; i++)); do
        samples+=("$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)")
    done
    median "${samples[@]}"
}

printf '%-26s %12s %12s\n' "script" "zivorev KiB" "lua5.4 KiB"
printf '%-26s %12s %12s\n' "empty" "$(peak "$zivorev" "$work/empty.vok")" \
    "$(peak lua5.4 "$work/empty.lua")"
printf '%-26s %12s %12s\n' "$(wc -l <"$work/long.vok") lines" "$(peak "$zivorev" "$work/long.vok")" \
    "$(peak lua5.4 "$work/long.lua")"
echo "Median peak RSS of $runs runs each; both print: $want"
