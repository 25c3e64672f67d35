# SPDX-License-Identifier: MIT
# Sourced by the tools: the rows of cmake/arch.cmake, read from the source
# tree's top directory.
# A field of an architecture's row (2: the triplet, 4: the processor, 5: the
# emulator, 7: RPM's name for it).
arch_field() {
  awk -v a="$1" -v n="$2" '$1 == "set(RUNTOP_ARCH_" a { sub(/\)$/, "", $n); print $n }' cmake/arch.cmake
}
# The architectures runtop is built for, by their Debian names.
arch_names() { sed -n 's/^set(RUNTOP_ARCHES \(.*\))$/\1/p' cmake/arch.cmake; }
# Runs FUNCTION ARCH for every ARCH at once, each one's output into
# build-ARCH/NAME.log; then prints each log in the order given, or the end of
# a failed one's, and returns non-zero if any failed. What the runs share
# (dpkg above all) must be set up before.
#   for_each_arch_at_once NAME FUNCTION ARCH...
for_each_arch_at_once() {
  local name=$1 function=$2 arch status=0 i=0
  shift 2
  local pids=()
  for arch in "$@"; do
    mkdir -p "build-$arch"
    "$function" "$arch" > "build-$arch/$name.log" 2>&1 &
    pids+=($!)
  done
  for arch in "$@"; do
    if wait "${pids[$i]}"; then
      cat "build-$arch/$name.log"
    else
      echo "$name: $arch failed (build-$arch/$name.log):" >&2
      tail -n 60 "build-$arch/$name.log" >&2
      status=1
    fi
    i=$((i + 1))
  done
  return $status
}
# This machine's Debian release, by its code name (bookworm, trixie).
debian_release() { (. /etc/os-release && echo "${VERSION_CODENAME:-}"); }
# The Debian release whose packages a build or a kernel run for ARCH takes:
# this machine's own where its release carries ARCH, else the nearest one
# that does (riscv64 came with trixie, mips64el and mipsel left after bookworm,
# loong64 comes with forky).
#   arch_release ARCH
arch_release() {
  local release
  release=$(debian_release)
  case "$release:$1" in
    *:loong64) echo forky ;;
    bookworm:riscv64) echo trixie ;;
    bookworm:*) echo bookworm ;;
    *:mips64el | *:mipsel) echo bookworm ;;
    *) echo "$release" ;;
  esac
}
# What a build for ARCH, its tests and its kernel need that this machine's
# release does not have, as RELEASE:PACKAGE words, for the build machine's
# own architecture: loong64's cross compiler comes to bookworm from trixie,
# and its emulators and debugger from forky on every release, since only
# forky's qemu boots forky's kernel (an EFI image compressed by zstd) and
# runs its vector instructions, and bookworm's gdb knows no LoongArch.
# tools/release-packages tools ARCH puts them in build-RELEASE/tools-ARCH.
#   arch_foreign_tools ARCH
arch_foreign_tools() {
  local emulators="forky:qemu-user forky:qemu-system-misc forky:gdb-multiarch"
  case "$(debian_release):$1" in
    bookworm:loong64)
      echo "trixie:g++-14-loongarch64-linux-gnu trixie:gcc-14-loongarch64-linux-gnu" \
        "trixie:cpp-14-loongarch64-linux-gnu trixie:binutils-loongarch64-linux-gnu" \
        "trixie:linux-libc-dev-loong64-cross trixie:zlib1g $emulators"
      ;;
    *:loong64) echo "$emulators" ;;
  esac
}
# The directories of those tools' programs, each followed by a colon, to
# go before PATH; empty where ARCH needs none or they are not made yet.
#   arch_tool_path ARCH
arch_tool_path() {
  local dir
  for dir in build-*/"tools-$1"/usr/bin; do [ ! -d "$dir" ] || printf '%s:' "$PWD/$dir"; done
}
# The packages of a release that hold every zone file, the leap-second
# ones (right/) among them, which trixie moved out of tzdata.
#   zone_packages RELEASE
zone_packages() { if [ "$1" = bookworm ]; then echo tzdata; else echo tzdata tzdata-legacy; fi; }
# The address of the Debian archive that this machine's apt sources name (a
# local mirror's or a proxy's where the machine uses one): that of the first
# source of a release rather than of its updates or its security fixes.
debian_archive() {
  local uris line
  uris=$(apt-get --print-uris update) || return 1
  while IFS= read -r line; do
    if [[ "$line" =~ ^\'([^\']*)/dists/[^/-]+/InRelease\' ]]; then
      echo "${BASH_REMATCH[1]}"
      return 0
    fi
  done <<< "$uris"
  echo "no Debian archive among this machine's apt sources (apt-get --print-uris update)" >&2
  return 1
}
