#!/bin/sh
# Differential test of two zivorev builds: generated programs run under both, and every
# difference in standard output, standard error or exit status is saved and shrunk.
#
#   test/differential/compare.sh OLD_BINARY NEW_BINARY [options of compare.py]
#
# Example: compare.sh /path/to/old/zivorev build/zivorev --minutes 30 --jobs 3 --refresh
# See README.md in this folder for the options and the results folder.
set -eu
if [ $# -lt 2 ]; then
    sed -n '2,8s/^# \{0,1\}//p' "$0" >&2
    exit 2
fi
old=$1
new=$2
shift 2
for binary in "$old" "$new"; do
    if [ ! -x "$binary" ]; then
        echo "compare.sh: not an executable: $binary" >&2
        exit 2
    fi
done
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/compare.py" --old "$old" --new "$new" "$@"
