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
