# SPDX-License-Identifier: MIT
# Building C++ against musl, statically, with g++ or clang and no C++
# runtime. Debian ships musl for C only (musl-tools: musl-gcc, a gcc wrapper
# with a specs file), so the C++ headers come from libstdc++, used as headers
# alone: the program throws nothing and needs nothing of libstdc++'s library,
# and the link below proves it by leaving that library out. g++ links with
# the specs file; clang, which reads no specs, is given what the specs name.
#
#   runtop_find_musl()             sets RUNTOP_MUSL_FOUND, RUNTOP_MUSL_LIBC_A
#   runtop_compile_for_musl(target)
#   runtop_link_with_musl(target)

function(runtop_find_musl)
  set(RUNTOP_MUSL_FOUND OFF PARENT_SCOPE)
  # Debian's musl-dev for the target's architecture (multiarch) brings its
  # specs file, for use with that architecture's gcc. musl-gcc is the build
  # machine's, so it serves only a build for the build machine itself.
  runtop_arch_field(${RUNTOP_ARCH} musl musl_triplet)
  runtop_arch_field(${RUNTOP_ARCH} processor processor)
  set(specs ${RUNTOP_SYSROOT}/usr/lib/${musl_triplet}/musl-gcc.specs)
  if(NOT EXISTS "${specs}" AND RUNTOP_SYSROOT)
    # Unpacked from another Debian release's packages, not installed.
    set(RUNTOP_MUSL_MISSING "${specs}" PARENT_SCOPE)
    set(RUNTOP_MUSL_PACKAGE "tools/install-deps --arch ${RUNTOP_ARCH} makes it" PARENT_SCOPE)
    return()
  elseif(NOT EXISTS "${specs}")
    if(CMAKE_CROSSCOMPILING OR NOT processor STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
      set(RUNTOP_MUSL_MISSING "${specs}" PARENT_SCOPE)
      set(RUNTOP_MUSL_PACKAGE "musl-dev:${RUNTOP_ARCH}" PARENT_SCOPE)
      return()
    endif()
    set(RUNTOP_MUSL_MISSING musl-gcc PARENT_SCOPE)
    set(RUNTOP_MUSL_PACKAGE musl-tools PARENT_SCOPE)
    find_program(RUNTOP_MUSL_GCC NAMES musl-gcc ${CMAKE_LIBRARY_ARCHITECTURE}-musl-gcc)
    if(NOT RUNTOP_MUSL_GCC)
      return()
    endif()
    # musl-gcc is a shell script naming its specs file; the specs name
    # musl's headers and libraries.
    file(READ "${RUNTOP_MUSL_GCC}" wrapper)
    string(REGEX MATCH "-specs[ =]\"?([^\" \n]+)" specs_option "${wrapper}")
    set(specs "${CMAKE_MATCH_1}")
    if(NOT specs_option OR NOT EXISTS "${specs}")
      return()
    endif()
  endif()
  file(READ "${specs}" specs_text)
  string(REGEX MATCH "-isystem ([^ \n]+)" include_option "${specs_text}")
  set(include_dir "${CMAKE_MATCH_1}")
  string(REGEX MATCH "-L([^ \n]+)" lib_option "${specs_text}")
  set(lib_dir "${CMAKE_MATCH_1}")
  if(NOT EXISTS "${include_dir}/stdlib.h" OR NOT EXISTS "${lib_dir}/libc.a")
    return()
  endif()
  set(RUNTOP_MUSL_FOUND ON PARENT_SCOPE)
  set(RUNTOP_MUSL_SPECS "${specs}" CACHE INTERNAL "")
  set(RUNTOP_MUSL_LIB_DIR "${lib_dir}" CACHE INTERNAL "")
  set(RUNTOP_MUSL_INCLUDE "${include_dir}" CACHE INTERNAL "")
  set(RUNTOP_MUSL_LIBC_A "${lib_dir}/libc.a" CACHE INTERNAL "")
endfunction()

# The full path of a file the compiler links or includes by its name alone
# (its own include directory, crtbeginS.o, libgcc.a), for the target the
# build's flags name.
function(runtop_compiler_file name out)
  separate_arguments(flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
  if(CMAKE_CXX_COMPILER_TARGET)
    list(APPEND flags --target=${CMAKE_CXX_COMPILER_TARGET})
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flags} -print-file-name=${name}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The files a specs entry (*startfile or *endfile) names, with full paths,
# for a static link that is neither shared nor a static PIE: of a choice
# "%{COND:TEXT;COND:TEXT...}" the first TEXT whose COND holds (none, "static"
# or the negation of another switch), and of "NAME%s" the compiler's NAME.
function(runtop_musl_specs_files entry out)
  file(READ "${RUNTOP_MUSL_SPECS}" specs_text)
  string(REPLACE ";" "|" specs_text "${specs_text}")
  if(NOT specs_text MATCHES "\\*${entry}:\n([^\n]*)")
    message(FATAL_ERROR "${RUNTOP_MUSL_SPECS} has no *${entry}")
  endif()
  set(line "${CMAKE_MATCH_1}")
  while(line MATCHES "%{([^{}]*)}")
    set(choice "${CMAKE_MATCH_0}")
    string(REPLACE "|" ";" branches "${CMAKE_MATCH_1}")
    set(chosen "")
    foreach(branch IN LISTS branches)
      if(NOT branch MATCHES "^ *(!?)([a-z-]*) *:(.*)$")
        message(FATAL_ERROR "${RUNTOP_MUSL_SPECS}'s *${entry}: cannot read ${choice}")
      endif()
      set(negated "${CMAKE_MATCH_1}")
      set(switch "${CMAKE_MATCH_2}")
      set(text "${CMAKE_MATCH_3}")
      if(switch STREQUAL "" OR (switch STREQUAL "static" AND NOT negated) OR
         (negated AND NOT switch STREQUAL "static"))
        set(chosen "${text}")
        break()
      endif()
    endforeach()
    string(REPLACE "${choice}" "${chosen}" line "${line}")
  endwhile()
  separate_arguments(names UNIX_COMMAND "${line}")
  set(files "")
  foreach(name IN LISTS names)
    if(name MATCHES "^(.*)%s$")
      runtop_compiler_file(${CMAKE_MATCH_1} name)
    endif()
    if(NOT IS_ABSOLUTE "${name}" OR NOT EXISTS "${name}")
      message(FATAL_ERROR "${RUNTOP_MUSL_SPECS}'s *${entry} names ${name}, which is not there")
    endif()
    list(APPEND files "${name}")
  endforeach()
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

function(runtop_compile_for_musl target)
  # libstdc++'s own header directories, from those g++ searches by default.
  set(cxx_dirs "")
  foreach(dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    if(dir MATCHES "c\\+\\+")
      list(APPEND cxx_dirs "SHELL:-isystem ${dir}")
    endif()
  endforeach()
  runtop_compiler_file(include gcc_include)
  target_compile_options(${target} PRIVATE
    # None of glibc's headers: libstdc++'s first (they reach the C headers
    # with #include_next), then musl's, then the compiler's own (stddef.h).
    -nostdinc ${cxx_dirs} "SHELL:-isystem ${RUNTOP_MUSL_INCLUDE}" "SHELL:-isystem ${gcc_include}"
    # libstdc++'s configuration for GNU/Linux tests glibc's version with
    # this macro, which musl does not define: no glibc at all.
    "-D__GLIBC_PREREQ(major,minor)=0"
    # No exceptions and no RTTI: their support lives in libstdc++'s library.
    -fno-exceptions -fno-rtti)
endfunction()

function(runtop_link_with_musl target)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    runtop_link_with_musl_by_files(${target})
    return()
  endif()
  target_link_options(${target} PRIVATE
    # musl's start files and library search path, from its own specs.
    -specs=${RUNTOP_MUSL_SPECS} -static
    # g++ would add libstdc++ (built for glibc); leave every default library
    # out, so that any use of libstdc++'s library fails the link.
    -nodefaultlibs)
  # What the link does need: musl's C library and the compiler's helpers.
  target_link_libraries(${target} PRIVATE -Wl,--start-group c gcc gcc_eh -Wl,--end-group)
endfunction()

# The same link for a compiler that reads no specs file (clang): no default
# files or libraries at all, and those the specs name given by their paths,
# the start files before the program's objects and the end files after.
function(runtop_link_with_musl_by_files target)
  runtop_musl_specs_files(startfile start_files)
  runtop_musl_specs_files(endfile end_files)
  runtop_compiler_file(libgcc.a libgcc)
  runtop_compiler_file(libgcc_eh.a libgcc_eh)
  target_link_options(${target} PRIVATE -static -nostdlib -L${RUNTOP_MUSL_LIB_DIR} ${start_files})
  target_link_libraries(${target} PRIVATE
    -Wl,--start-group ${RUNTOP_MUSL_LIBC_A} ${libgcc} ${libgcc_eh} -Wl,--end-group ${end_files})
endfunction()
