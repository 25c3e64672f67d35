# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Sourced by the tools: the tables of architectures (arch/architectures) and
# of the kernels they are tested on (arch/kernels), read from the source
# tree's top directory, and what the tools derive from them.
# table_field FILE KEY COLUMN [COLUMN2 VALUE2]: the COLUMN (named by the
# table's header row) of each row of FILE whose first column is KEY (and
# whose COLUMN2 is VALUE2), one a line; "-", a column left empty, prints
# as an empty line.
table_field() {
  awk -v key="$2" -v column="$3" -v column2="${4:-}" -v value2="${5:-}" '
    /^#/ || NF == 0 { next }
    !header { for (i = 1; i <= NF; i++) at[$i] = i; header = 1; next }
    $1 == key && (column2 == "" || $at[column2] == value2) && at[column] {
      print ($at[column] == "-" ? "" : $at[column]) }' "$1"
}
# A column of an architecture's row of arch/architectures (triplet,
# multiarch, musl, processor, qemu, cpu, rpm, oci, ...): empty where the
# row has "-" in it, or where there is no such architecture.
#   arch_field ARCH COLUMN
arch_field() { table_field arch/architectures "$@"; }
# The architectures runtop is built for, by their Debian names.
arch_names() { awk '/^#/ || NF == 0 { next } header++ { print $1 }' arch/architectures | paste -sd' '; }
# A column of the row of arch/kernels for ARCH on the kernel named ON (ARCH
# itself for its own).
#   kernel_field ARCH ON COLUMN
kernel_field() { table_field arch/kernels "$1" "$3" on "$2"; }
# Every run of arch/kernels, as ARCH:ON words, in the table's order.
kernel_runs() { awk '/^#/ || NF == 0 { next } header++ { print $1 ":" $2 }' arch/kernels; }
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
# The Debian releases the tables name, oldest first.
debian_releases="bookworm trixie forky"
# Of the releases named (commas between them), this machine's where it is
# one of them, else the nearest to it, the older of two as near.
#   nearest_release RELEASES
nearest_release() {
  local here=0 i=0 release best="" distance best_distance=99
  for release in $debian_releases; do
    [ "$release" != "$(debian_release)" ] || here=$i
    i=$((i + 1))
  done
  i=0
  for release in $debian_releases; do
    if [[ ",$1," == *",$release,"* ]]; then
      distance=$((i > here ? i - here : here - i))
      [ "$distance" -ge "$best_distance" ] || { best=$release best_distance=$distance; }
    fi
    i=$((i + 1))
  done
  echo "$best"
}
# The Debian release whose packages a build or a kernel run for ARCH takes:
# this machine's own where its release carries ARCH, else the nearest that
# does (arch/architectures' releases).
#   arch_release ARCH
arch_release() { nearest_release "$(arch_field "$1" releases)"; }
# What a build for ARCH, its tests and its kernel need that this machine's
# release does not have, as RELEASE:PACKAGE words, for the build machine's
# own architecture: the cross compiler (with its kernel headers) of the
# nearest release that has one, and the emulators and debugger of the
# nearest whose serve, where this machine's release has none that do
# (arch/architectures' compilers and emulators). tools/release-packages
# tools ARCH puts them in build-RELEASE/tools-ARCH.
#   arch_foreign_tools ARCH
arch_foreign_tools() {
  local release compilers emulators words=()
  release=$(debian_release)
  compilers=$(arch_field "$1" compilers) emulators=$(arch_field "$1" emulators)
  if [ -n "$compilers" ] && [[ ",$compilers," != *",$release,"* ]]; then
    release=$(nearest_release "$compilers")
    words+=("$release:g++-$(arch_field "$1" triplet)" "$release:linux-libc-dev-$1-cross")
  fi
  release=$(debian_release)
  if [ -n "$emulators" ] && [[ ",$emulators," != *",$release,"* ]]; then
    release=$(nearest_release "$emulators")
    words+=("$release:qemu-user" "$release:$(kernel_field "$1" "$1" qemu_package)" "$release:gdb-multiarch")
  fi
  echo "${words[*]}"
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
