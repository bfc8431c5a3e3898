#!/usr/bin/env bash
# Installs a configured, built tree into a temporary prefix, builds the Debian package from the
# same tree, unpacks it into a temporary root (nothing is installed on the system), and checks that
# both layouts hold the interpreter, the man page, the guide and the examples, and that the
# installed interpreter runs an installed example exactly as the build tree's interpreter does.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR BUILT_ZIVOREV [EXAMPLE]   (EXAMPLE: hello.vok)
# Exit status 77 means a needed tool is missing (ctest reports the test as skipped).
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
built=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
example=${4:-hello.vok}

for tool in cpack dpkg-deb; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zivorev-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs an example with an installed interpreter from the example's own folder, as a user would, and
# compares stdout and exit status with the build tree's interpreter on the source copy.
check_run() {
    local zivorev=$1 examples=$2 label=$3
    local want got want_status=0 got_status=0
    want=$(cd "$source/examples" && "$built" "$example" 2>&1) || want_status=$?
    got=$(cd "$examples" && "$zivorev" "$example" 2>&1) || got_status=$?
    if [[ $want_status -ne 0 || -z $want ]]; then
        fail "$example does not run cleanly from the source tree (status $want_status)"
    elif [[ $got_status -ne $want_status || $got != "$want" ]]; then
        fail "$label: $example ran differently (status $got_status):"
        printf '%s\n' "--- expected" "$want" "--- actual" "$got"
    else
        echo "ok: $label runs $example"
    fi
}

check_layout() {
    local root=$1 label=$2
    [[ -x $root/bin/zivorev ]] || fail "$label: bin/zivorev missing or not executable"
    if [[ -f $source/docs/zivorev.1 ]]; then
        [[ -f $root/share/man/man1/zivorev.1 ]] || fail "$label: share/man/man1/zivorev.1 missing"
    fi
    [[ -f $root/share/doc/zivorev/language.md ]] ||
        fail "$label: share/doc/zivorev/language.md missing"
    [[ -f $root/share/doc/zivorev/examples/$example ]] ||
        fail "$label: share/doc/zivorev/examples/$example missing"
    # Every example in the source tree is installed.
    local file
    while IFS= read -r file; do
        [[ -e $root/share/doc/zivorev/examples/$file ]] || fail "$label: examples/$file missing"
    done < <(cd "$source/examples" && find . -type f | sed 's|^\./||')
    if [[ -x $root/bin/zivorev && -f $root/share/doc/zivorev/examples/$example ]]; then
        check_run "$root/bin/zivorev" "$root/share/doc/zivorev/examples" "$label"
    fi
}

# 1. cmake --install into a prefix.
if cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
    check_layout "$work/prefix" "install tree"
else
    cat "$work/install.log"
    fail "cmake --install failed"
fi

# 2. The .deb, built from the same build tree into a temporary folder.
if (cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1; then
    debs=("$work"/package/*.deb)
    if [[ ${#debs[@]} -ne 1 || ! -f ${debs[0]} ]]; then
        fail "cpack made no single .deb: ${debs[*]}"
    else
        deb=${debs[0]}
        echo "ok: built $(basename "$deb")"
        [[ $(dpkg-deb -f "$deb" Package) == zivorev ]] || fail "package is not named zivorev"
        [[ -n $(dpkg-deb -f "$deb" Version) ]] || fail "package has no version"
        dpkg-deb -x "$deb" "$work/root"
        check_layout "$work/root/usr" "package"
        # Owned by root, as dpkg will install it.
        if dpkg-deb -c "$deb" | awk '$2 != "root/root"' | grep -q .; then
            fail "package holds files not owned by root"
        fi
    fi
else
    cat "$work/cpack.log"
    fail "cpack failed"
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "package test passed"
