# SPDX-License-Identifier: MIT
# Toolchain file for a build for another architecture, named by its Debian
# name in RUNTOP_ARCH (the presets set it): Debian's g++-TRIPLET cross
# compiler, that architecture's musl from musl-dev:ARCH, and qemu-user to
# run what the build itself must run (the tests' discovery). An
# architecture that the build machine's Debian release lacks takes its musl
# and GoogleTest from RUNTOP_SYSROOT instead: by default the sysroot that
# tools/release-packages makes of another release's packages, where that
# architecture's musl is not installed.
# What stops the build is said by CMakeLists.txt, in RUNTOP_TOOLCHAIN_ERROR:
# a fatal error in a toolchain file is followed by CMake's own, which would
# blame the build program.
include(${CMAKE_CURRENT_LIST_DIR}/arch.cmake)
# The compiler checks' own projects read this file again: pass them the name.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RUNTOP_ARCH RUNTOP_SYSROOT)
if(NOT RUNTOP_ARCH OR NOT DEFINED RUNTOP_ARCH_${RUNTOP_ARCH})
  set(RUNTOP_TOOLCHAIN_ERROR "RUNTOP_ARCH must name one of: ${RUNTOP_ARCHES} (it is '${RUNTOP_ARCH}')")
  return()
endif()
runtop_arch_field(${RUNTOP_ARCH} triplet triplet)
runtop_arch_field(${RUNTOP_ARCH} processor processor)
runtop_arch_field(${RUNTOP_ARCH} qemu qemu)
runtop_arch_field(${RUNTOP_ARCH} musl musl_triplet)
if(NOT RUNTOP_SYSROOT AND NOT EXISTS /usr/lib/${musl_triplet}/musl-gcc.specs)
  file(GLOB sysroots ${CMAKE_CURRENT_LIST_DIR}/../build-*/sysroot-${RUNTOP_ARCH}/built-using)
  if(sysroots)
    list(GET sysroots 0 built_using)
    get_filename_component(sysroot ${built_using} DIRECTORY)
    get_filename_component(sysroot ${sysroot} ABSOLUTE)
    set(RUNTOP_SYSROOT ${sysroot} CACHE PATH "musl and GoogleTest from another Debian release's packages")
  endif()
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
# Tools from another release where the machine's lacks them (loong64's,
# from tools/release-packages tools ARCH), before the machine's own.
file(GLOB tool_dirs ${CMAKE_CURRENT_LIST_DIR}/../build-*/tools-${RUNTOP_ARCH}/usr/bin)
find_program(RUNTOP_CROSS_CXX ${triplet}-g++ HINTS ${tool_dirs})
if(NOT RUNTOP_CROSS_CXX)
  set(RUNTOP_TOOLCHAIN_ERROR "no ${triplet}-g++: run tools/install-deps --arch ${RUNTOP_ARCH}")
  return()
endif()
set(CMAKE_CXX_COMPILER ${RUNTOP_CROSS_CXX})
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
find_program(RUNTOP_QEMU ${qemu} HINTS ${tool_dirs})
if(RUNTOP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RUNTOP_QEMU})
endif()
set(CMAKE_FIND_ROOT_PATH ${RUNTOP_SYSROOT} /usr/${triplet} /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
