# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the checks that type the README's commands: its blocks, and a
# run of them as a user types them. The caller defines fail().

# The blocks that open with ```sh TAG (```sh alone for no TAG), each ended
# by a NUL, from FILE (README.md).
#   readme_blocks [TAG [FILE]]
readme_blocks() {
  awk -v open="\`\`\`sh${1:+ $1}" '$0 == open { inside = 1; next }
    inside && /^```$/ { printf "%s%c", block, 0; block = ""; inside = 0; next }
    inside { block = block $0 "\n" }' "${2:-README.md}"
}

# Runs the NUL-ended blocks on standard input in bash, then all again in
# dash, as typed: each in DIR with `sh -e`, with HOME and PATH=/usr/bin:/bin
# and the VAR=VALUE given, and nothing else in the environment. Each must
# end with status 0 and write nothing on standard error (its standard
# output is shown only on failure), unless RUN_BLOCKS_STDERR=kept, where
# standard error is taken as output. Before each block, PREPARE (a command) is run
# with the shell's name and the block's number (from 1), to set DIR up.
#   run_blocks WHERE PREPARE DIR HOME [VAR=VALUE]...
run_blocks() {
  local where=$1 prepare=$2 dir=$3 home=$4 shell block number err status log output
  shift 4
  log=$(mktemp)
  local -a blocks
  mapfile -d '' blocks
  [ ${#blocks[@]} -gt 0 ] || fail "$where: no commands found"
  for shell in bash dash; do
    number=0
    for block in "${blocks[@]}"; do
      number=$((number + 1))
      "$prepare" "$shell" "$number"
      status=0
      if [ "${RUN_BLOCKS_STDERR:-}" = kept ]; then
        (cd "$dir" && env -i PATH=/usr/bin:/bin HOME="$home" "$@" "$shell" -e -c "$block") \
          > "$log" 2>&1 || status=$?
        err=""
      else
        err=$(cd "$dir" && env -i PATH=/usr/bin:/bin HOME="$home" "$@" "$shell" -e -c "$block" \
              2>&1 > "$log") || status=$?
      fi
      if [ "$status" -ne 0 ] || [ -n "$err" ]; then
        output=$(cat "$log")
        rm -f "$log"
        fail "$where: in $shell, this ended with status $status${err:+ and printed [$err]}:"$'\n'"$block${output:+$'\n'$output}"
      fi
    done
  done
  rm -f "$log"
  echo "$where: ${#blocks[@]} blocks of commands exit 0 in bash and dash, as typed"
}
