# SPDX-License-Identifier: MIT
# The build refuses a C library that numbers a signal or an error unlike
# the kernel: kernel headers that renumber SIGUSR1, or ENOENT, go through
# cmake/kernel-numbers.cmake as the configure step takes them, and the
# tables built against them must fail to compile, with their own message;
# so must the error table where the C library gives an error it leaves out
# a number it holds or the kernel's for another. The real headers, the
# control, must compile. Run by ctest:
#
#   cmake -DSOURCE_DIR=DIR -DWORK_DIR=DIR -DCOMPILER=CXX [-DCOMPILER_ARG1=ARG]
#         [-DFLAGS=FLAGS] -DRUNTOP_ARCH=ARCH -P kernel_numbers_refusal.cmake
cmake_minimum_required(VERSION 3.25)
include(${SOURCE_DIR}/cmake/kernel-numbers.cmake)
set(CMAKE_CXX_COMPILER ${COMPILER})
set(CMAKE_CXX_COMPILER_ARG1 "${COMPILER_ARG1}")
file(REMOVE_RECURSE ${WORK_DIR})

# Each case: a name, the header a stand-in renumbers (none for the control),
# the name renumbered, what the C library's <errno.h> is made to name on
# the compile line alone, the table's source, and what the compiler must
# say (empty: nothing, the compile succeeds). EFTYPE, which the error table
# leaves out, may take only a number the table holds no text for and the
# kernel gives no other error: EHWPOISON's next.
set(cases
    "control||||exec/signal_text.cpp|"
    "signal|signal.h|SIGUSR1||exec/signal_text.cpp|the C library numbers a signal unlike the kernel"
    "error|errno.h|ENOENT||exec/error_text.cpp|the C library numbers an error unlike the kernel"
    "left-out||EFTYPE|-DEFTYPE=(EHWPOISON+1)|exec/error_text.cpp|"
    "left-out-as-held||EFTYPE|-DEFTYPE=ENOENT|exec/error_text.cpp|the C library numbers an error the table leaves out"
    "left-out-as-another||EFTYPE|-DEFTYPE=EHWPOISON|exec/error_text.cpp|the C library numbers an error the table leaves out")
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 header)
  list(GET fields 2 renumbered)
  list(GET fields 3 defines)
  list(GET fields 4 source)
  list(GET fields 5 expected)
  set(dir ${WORK_DIR}/${name})
  set(CMAKE_BINARY_DIR ${dir})
  set(CMAKE_CXX_FLAGS "${FLAGS}")
  if(header)
    # 999 is no signal's or error's number on any architecture.
    file(WRITE ${dir}/include/asm/${header}
         "#include_next <asm/${header}>\n#undef ${renumbered}\n#define ${renumbered} 999\n")
    string(APPEND CMAKE_CXX_FLAGS " -I${dir}/include")
  endif()
  runtop_write_kernel_numbers(${dir}/generated/kernel_numbers.h)
  file(STRINGS ${dir}/generated/kernel_numbers.h wrote REGEX "k_${renumbered} = 999;")
  if(header AND NOT wrote)
    list(APPEND failed "${name}: the configure step did not take ${renumbered} as 999")
  endif()
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  execute_process(COMMAND ${COMPILER} ${COMPILER_ARG1} ${flags} ${defines} -std=c++20 -fsyntax-only
                          -I${SOURCE_DIR} -I${dir}/generated ${SOURCE_DIR}/${source}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expected STREQUAL "")
    if(result)
      list(APPEND failed "${name}: ${source} does not compile ${defines}:\n${output}")
    endif()
  elseif(NOT result)
    list(APPEND failed "${name}: ${source} compiles with ${renumbered} renumbered ${defines}")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at LESS 0)
      list(APPEND failed "${name}: ${source} fails, but not with \"${expected}\":\n${output}")
    endif()
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "refused: SIGUSR1 and ENOENT numbered unlike the kernel, and EFTYPE as an error "
        "the table holds or the kernel's EHWPOISON; the real numbers, and EFTYPE after EHWPOISON, build")
