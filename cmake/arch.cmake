# SPDX-License-Identifier: MIT
# The architectures runtop is built for, by their Debian names, with what
# each needs: its GNU triplet (the g++-TRIPLET cross compiler, glibc's
# multiarch directory), musl's directory, the qemu-user emulator that runs
# it elsewhere, and the file holding its architecture's pieces.
#
#   runtop_arch_of_processor(PROCESSOR VAR)  the Debian name of a processor
#   runtop_arch_field(ARCH FIELD VAR)         one field of the table below
set(RUNTOP_ARCHES amd64 arm64 armhf i386 ppc64el s390x)
set(RUNTOP_ARCH_amd64   x86_64-linux-gnu        x86_64-linux-musl      x86_64  qemu-x86_64  arch/amd64.cpp)
set(RUNTOP_ARCH_arm64   aarch64-linux-gnu       aarch64-linux-musl     aarch64 qemu-aarch64 arch/arm64.cpp)
set(RUNTOP_ARCH_armhf   arm-linux-gnueabihf     arm-linux-musleabihf   arm     qemu-arm     arch/portable.cpp)
set(RUNTOP_ARCH_i386    i686-linux-gnu          i386-linux-musl        i686    qemu-i386    arch/portable.cpp)
set(RUNTOP_ARCH_ppc64el powerpc64le-linux-gnu   powerpc64le-linux-musl ppc64le qemu-ppc64le arch/portable.cpp)
set(RUNTOP_ARCH_s390x   s390x-linux-gnu         s390x-linux-musl       s390x   qemu-s390x   arch/portable.cpp)
set(RUNTOP_ARCH_FIELDS triplet musl_triplet processor qemu source)

function(runtop_arch_field arch field var)
  list(FIND RUNTOP_ARCH_FIELDS ${field} index)
  list(GET RUNTOP_ARCH_${arch} ${index} value)
  set(${var} ${value} PARENT_SCOPE)
endfunction()

function(runtop_arch_of_processor processor var)
  set(found "")
  foreach(arch ${RUNTOP_ARCHES})
    runtop_arch_field(${arch} processor known)
    if(processor STREQUAL known OR (arch STREQUAL "amd64" AND processor STREQUAL "AMD64")
       OR (arch STREQUAL "armhf" AND processor MATCHES "^armv[78]")
       OR (arch STREQUAL "i386" AND processor MATCHES "^i[3-6]86$"))
      set(found ${arch})
    endif()
  endforeach()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()
