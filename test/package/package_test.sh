#!/usr/bin/env bash
# Installs a configured, built tree into a temporary prefix, builds the Debian package from the
# same tree, unpacks it into a temporary root (nothing is installed on the system), and checks that
# both layouts hold the interpreter, the compressed man page, the guide, the copyright file and
# changelog, the examples and the editor support, that the installed interpreter runs an installed
# example exactly as the build tree's interpreter does, and that a script with a "#!" line runs as
# a program with the installed interpreter on PATH. Then lintian checks the package: no error and
# no warning.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR BUILT_ZIVOREV [EXAMPLE]   (EXAMPLE: hello.vok)
# Exit status 77 means a needed tool is missing (ctest reports the test as skipped); without
# lintian every other check still runs first.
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
lintian_missing=0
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

# A script made executable, with a "#!" line, started by its path with only the installed
# interpreter on PATH.
check_shebang() {
    local root=$1 label=$2 script=$work/program-${2// /-}.vok got
    printf '#!/usr/bin/env zivorev\nprint("started as a program");\n' >"$script"
    chmod +x "$script"
    if got=$(PATH="$root/bin:/usr/bin:/bin" "$script" 2>&1) && [[ $got == "started as a program" ]]; then
        echo "ok: $label runs a #! script"
    else
        fail "$label: a #! script did not run: $got"
    fi
}

# Same bytes once decompressed.
check_gzipped() {
    local file=$1 original=$2 label=$3
    if [[ ! -f $file ]]; then
        fail "$label: ${file#"$work"/} missing"
    elif ! gzip -dc "$file" | cmp -s - "$original"; then
        fail "$label: ${file#"$work"/} is not $original compressed"
    fi
}

check_layout() {
    local root=$1 label=$2 doc=$1/share/doc/zivorev file
    [[ -x $root/bin/zivorev ]] || fail "$label: bin/zivorev missing or not executable"
    for file in zivorev-check zivorev-repl zivorev-fmt; do
        [[ -x $root/bin/$file ]] || fail "$label: bin/$file missing or not executable"
        check_gzipped "$root/share/man/man1/$file.1.gz" "$source/docs/$file.1" "$label"
    done
    check_gzipped "$root/share/man/man1/zivorev.1.gz" "$source/docs/zivorev.1" "$label"
    check_gzipped "$doc/changelog.gz" "$source/packaging/changelog" "$label"
    for file in language.md checks.md formatter.md README.md copyright editors/textmate/vok.tmLanguage.json \
        editors/textmate/vok.tmLanguage editors/vscode/package.json \
        editors/vscode/syntaxes/vok.tmLanguage.json examples/$example; do
        [[ -f $doc/$file ]] || fail "$label: share/doc/zivorev/$file missing"
    done
    grep -q "^License: Expat" "$doc/copyright" 2>/dev/null ||
        fail "$label: the copyright file names no licence"
    for file in syntax/vok.vim ftdetect/vok.vim ftplugin/vok.vim; do
        cmp -s "$root/share/vim/addons/$file" "$source/editors/vim/$file" ||
            fail "$label: share/vim/addons/$file missing or different"
        grep -qx "  - $file" "$root/share/vim/registry/zivorev.yaml" 2>/dev/null ||
            fail "$label: the Vim registry entry does not list $file"
    done
    # The language server, where the build has it (it needs nlohmann-json), with its page and
    # guide, and answering from where it is installed.
    if [[ -x $build/src/tools/zivorev-lsp ]]; then
        check_gzipped "$root/share/man/man1/zivorev-lsp.1.gz" "$source/docs/zivorev-lsp.1" "$label"
        [[ -f $doc/lsp.md ]] || fail "$label: share/doc/zivorev/lsp.md missing"
        [[ $("$root/bin/zivorev-lsp" --version 2>&1) == "zivorev-lsp "* ]] ||
            fail "$label: bin/zivorev-lsp missing or does not run"
    fi
    # Every example in the source tree is installed.
    while IFS= read -r file; do
        [[ -e $root/share/doc/zivorev/examples/$file ]] || fail "$label: examples/$file missing"
    done < <(cd "$source/examples" && find . -name __pycache__ -prune -o -type f -print | sed 's|^\./||')
    if [[ -x $root/bin/zivorev && -f $root/share/doc/zivorev/examples/$example ]]; then
        check_run "$root/bin/zivorev" "$root/share/doc/zivorev/examples" "$label"
        check_shebang "$root" "$label"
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
        if command -v lintian >/dev/null; then
            if lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
                echo "ok: lintian finds no error and no warning"
            else
                cat "$work/lintian.log"
                fail "lintian rejects the package"
            fi
        else
            lintian_missing=1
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
if ((lintian_missing)); then
    echo "SKIP: the rest passed, but lintian is not installed (Debian package lintian)"
    exit 77
fi
echo "package test passed"
