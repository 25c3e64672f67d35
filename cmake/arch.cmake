# SPDX-License-Identifier: MIT
# The architectures runtop is built for, by their Debian names, with what
# each needs: its GNU triplet (the g++-TRIPLET cross compiler, glibc's
# multiarch directory), musl's directory, the qemu-user emulator that runs
# it elsewhere, the file holding its architecture's pieces, and RPM's name
# for it.
#
#   runtop_arch_of_compiler(VAR)              the Debian name of the compiler's target
#   runtop_arch_field(ARCH FIELD VAR)         one field of the table below
set(RUNTOP_ARCHES amd64 arm64 armel armhf i386 loong64 mips64el mipsel ppc64el riscv64 s390x)
set(RUNTOP_ARCH_amd64   x86_64-linux-gnu        x86_64-linux-musl      x86_64  qemu-x86_64  arch/amd64.cpp   x86_64)
set(RUNTOP_ARCH_arm64   aarch64-linux-gnu       aarch64-linux-musl     aarch64 qemu-aarch64 arch/arm64.cpp   aarch64)
set(RUNTOP_ARCH_armel   arm-linux-gnueabi       arm-linux-musleabi     arm     qemu-arm     arch/armel.cpp   armv5tel)
set(RUNTOP_ARCH_armhf   arm-linux-gnueabihf     arm-linux-musleabihf   arm     qemu-arm     arch/armhf.cpp   armv7hl)
set(RUNTOP_ARCH_i386    i686-linux-gnu          i386-linux-musl        i686    qemu-i386    arch/i386.cpp    i686)
set(RUNTOP_ARCH_loong64 loongarch64-linux-gnu   loongarch64-linux-musl loongarch64 qemu-loongarch64 arch/loong64.cpp loongarch64)
set(RUNTOP_ARCH_mips64el mips64el-linux-gnuabi64 mips64el-linux-musl mips64 qemu-mips64el arch/mips64el.cpp mips64el)
set(RUNTOP_ARCH_mipsel   mipsel-linux-gnu        mipsel-linux-musl      mips    qemu-mipsel  arch/mipsel.cpp  mipsel)
set(RUNTOP_ARCH_ppc64el powerpc64le-linux-gnu   powerpc64le-linux-musl ppc64le qemu-ppc64le arch/ppc64el.cpp ppc64le)
set(RUNTOP_ARCH_riscv64 riscv64-linux-gnu       riscv64-linux-musl     riscv64 qemu-riscv64 arch/riscv64.cpp riscv64)
set(RUNTOP_ARCH_s390x   s390x-linux-gnu         s390x-linux-musl       s390x   qemu-s390x   arch/s390x.cpp   s390x)
set(RUNTOP_ARCH_FIELDS triplet musl_triplet processor qemu source rpm)

function(runtop_arch_field arch field var)
  list(FIND RUNTOP_ARCH_FIELDS ${field} index)
  list(GET RUNTOP_ARCH_${arch} ${index} value)
  set(${var} ${value} PARENT_SCOPE)
endfunction()

# The architecture the C++ compiler generates code for, from the macros it
# predefines with the flags it is given (so i686-linux-gnu-g++, or g++ with
# -m32, on an amd64 machine is i386); empty for a target that is none of
# those in the table. The machine the build runs on plays no part.
function(runtop_arch_of_compiler var)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_ARG1} ${flags} -dM -E -x c++ -
                  INPUT_FILE /dev/null OUTPUT_VARIABLE macros RESULT_VARIABLE failed)
  set(found "")
  if(failed)
  elseif(macros MATCHES "#define __x86_64__ " AND macros MATCHES "#define __LP64__ ")
    set(found amd64)
  elseif(macros MATCHES "#define __i386__ ")
    set(found i386)
  elseif(macros MATCHES "#define __aarch64__ " AND macros MATCHES "#define __AARCH64EL__ "
         AND macros MATCHES "#define __LP64__ ")
    set(found arm64)
  elseif(macros MATCHES "#define __arm__ " AND macros MATCHES "#define __ARM_PCS_VFP "
         AND macros MATCHES "#define __ARMEL__ ")
    set(found armhf)
  elseif(macros MATCHES "#define __arm__ " AND macros MATCHES "#define __ARM_EABI__ "
         AND macros MATCHES "#define __ARMEL__ ")
    set(found armel)
  elseif(macros MATCHES "#define __loongarch64 " AND macros MATCHES "#define __loongarch_lp64 ")
    set(found loong64)
  elseif(macros MATCHES "#define __mips64 " AND macros MATCHES "#define _MIPSEL "
         AND macros MATCHES "#define _MIPS_SIM _ABI64")
    set(found mips64el)
  elseif(macros MATCHES "#define __mips__ " AND macros MATCHES "#define _MIPSEL "
         AND macros MATCHES "#define _MIPS_SIM _ABIO32")
    set(found mipsel)
  elseif(macros MATCHES "#define __powerpc64__ " AND macros MATCHES "#define __LITTLE_ENDIAN__ ")
    set(found ppc64el)
  elseif(macros MATCHES "#define __riscv " AND macros MATCHES "#define __riscv_xlen 64"
         AND macros MATCHES "#define __riscv_float_abi_double ")
    set(found riscv64)
  elseif(macros MATCHES "#define __s390x__ ")
    set(found s390x)
  endif()
  set(${var} "${found}" PARENT_SCOPE)
endfunction()
