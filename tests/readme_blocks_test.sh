#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The runner that types the documents' command blocks (tools/readme-blocks.sh)
# passes a block that works in bash and dash, and fails, saying which shell,
# one that fails in dash alone and one that exits 0 but writes on standard
# error.
#   tests/readme_blocks_test.sh SOURCE_DIR
set -euo pipefail
. "$1/tools/readme-blocks.sh"
fail() { echo "$*" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unchanged() { :; }
# runs BLOCK: the runner's verdict on that one block, its words in $dir/out.
runs() { (printf '%s\0' "$1" | run_blocks "the fixture" unchanged "$dir" "$dir") > "$dir/out" 2>&1; }
# shellcheck disable=SC2016 # each block is the shells' to expand
runs 'test -d "$HOME"' || fail "a block that works in both shells failed: $(cat "$dir/out")"
# shellcheck disable=SC2016 # each block is the shells' to expand
for case in 'dash|[[ -d "$HOME" ]]' 'bash|echo "note: this goes to the error stream" >&2'; do
  shell=${case%%|*} block=${case#*|}
  ! runs "$block" || fail "the runner passed [$block]: $(cat "$dir/out")"
  grep -q "in $shell, this ended" "$dir/out" || fail "the runner did not say that [$block] failed in $shell: $(cat "$dir/out")"
done
echo "the block runner passes a good block, and fails one that fails in dash alone and one that writes on standard error"
