#!/usr/bin/env bash
# Runs the Vim syntax tests (vim/test/*.vok) in a headless Vim that loads only
# the files under editors/vim. Prints nothing and exits 0 when every test
# passes; otherwise lists the failing columns and exits 1.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/vim"

if ! command -v vim >/dev/null || ! vim --version | grep -q '+syntax'; then
  echo "test-vim: a vim with +syntax is needed (Debian package vim or vim-nox)" >&2
  exit 1
fi

vim -N -u NONE -i NONE -n -es --cmd "set rtp^=$PWD" -S test/run.vim test/*.vok </dev/null >/dev/null ||
  { echo "test-vim: Vim syntax tests failed" >&2; exit 1; }
