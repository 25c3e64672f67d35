#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A configure that stopped for want of a tool leaves nothing behind that
# the next one keeps: stopped for want of the compiler and run again once
# it is there, it makes the same build as a fresh configure, compile line
# for compile line. And a toolchain that cannot serve says why, and nothing
# else: no error of CMake's own after it.
#   tests/configure_again_test.sh SOURCE_DIR COMPILER ARCH WORK_DIR
# (ARCH: the Debian name of this machine's, whose TRIPLET-g++ is there)
set -euo pipefail
source=$1 compiler=$2 arch=$3 work=$4
fail() { echo "$*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/bin"
# The compiler under a name of its own, found only where the test puts it
# on PATH: "installed" between the two configures.
ln -s "$(command -v "$compiler")" "$work/bin/runtop-test-c++"
options=(-DCMAKE_CXX_COMPILER=runtop-test-c++ -DCMAKE_BUILD_TYPE=Release -DRUNTOP_TESTS=OFF
         -DRUNTOP_BENCH=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
# same_build FRESH AGAIN: the two builds' compile lines are the same, each
# directory named alike.
same_build() {
  sed "s|$1|BUILD|g" "$1/compile_commands.json" > "$1.commands"
  sed "s|$2|BUILD|g" "$2/compile_commands.json" > "$2.commands"
  diff "$1.commands" "$2.commands" > "$work/differs" ||
    fail "configured again after a failed configure, the build differs from a fresh one:" \
      "$(head -n 8 "$work/differs")"
}
configure() {  # configure DIR LOG [PATH]: the configure step's status
  PATH=${3:-$PATH} cmake -S "$source" -B "$1" "${options[@]}" > "$2" 2>&1
}
! configure "$work/again" "$work/without.log" ||
  fail "the configure passed without its compiler: $(cat "$work/without.log")"
grep -q "no C++ compiler was found" "$work/without.log" ||
  fail "the configure without its compiler did not say so: $(cat "$work/without.log")"
configure "$work/again" "$work/again.log" "$work/bin:$PATH" ||
  fail "the configure again, with the compiler, failed: $(cat "$work/again.log")"
configure "$work/fresh" "$work/fresh.log" "$work/bin:$PATH" ||
  fail "a fresh configure failed: $(cat "$work/fresh.log")"
same_build "$work/fresh" "$work/again"

# An architecture the toolchain file does not know, then this machine's
# own through the same file: the second knows what it builds for.
cross() {  # cross DIR ARCH LOG: the configure step's status
  cmake -S "$source" -B "$1" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/cross.cmake" -DRUNTOP_ARCH="$2" \
    -DRUNTOP_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > "$3" 2>&1
}
! cross "$work/cross" no-such-arch "$work/unknown.log" || fail "a cross build for no-such-arch configured"
grep -q "RUNTOP_ARCH must name one of" "$work/unknown.log" ||
  fail "the cross configure did not say what was wrong: $(cat "$work/unknown.log")"
[ "$(grep -c "CMake Error" "$work/unknown.log")" -eq 1 ] ||
  fail "the cross configure said more than what was wrong: $(cat "$work/unknown.log")"
{ cross "$work/cross" "$arch" "$work/cross.log" && cross "$work/cross-fresh" "$arch" "$work/cross-fresh.log"; } ||
  fail "a cross configure for $arch failed: $(cat "$work/cross.log" "$work/cross-fresh.log")"
same_build "$work/cross-fresh" "$work/cross"
rm -rf "$work"
echo "configured again after a failed configure, the build is a fresh one's; a toolchain that cannot serve says why alone"
