# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME runtop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(RUNTOP_MAINTAINER "" CACHE STRING
    "Who publishes the packages, as 'Name <address>': the .deb's Maintainer and the RPM's Packager")
# Debian requires a maintainer: the publisher's, else the project's name at an address that reaches
# nobody, as the changelog's.
if(RUNTOP_MAINTAINER)
  set(CPACK_PACKAGE_CONTACT "${RUNTOP_MAINTAINER}")
else()
  set(CPACK_PACKAGE_CONTACT "runtop developers <runtop@example.org>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run top and report whether the run went well")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "runtop runs the system's top, found through PATH, with its standard streams\n\
on /dev/null, waits for it and reports how it ended, for use from scripts,\n\
cron, systemd timers and container probes. It ends with status 0 and writes\n\
nothing when top exits with 0; otherwise it writes one time-stamped line on\n\
standard error and ends with status 1. A quit or fault signal gives a short\n\
report and status 2; hang-up, interrupt and termination end it by that\n\
signal (status 128 plus the signal as the first process of a PID\n\
namespace).\n\
.\n\
Run it as: PATH=/usr/libexec/runtop /usr/bin/runtop\n\
That directory holds a top that runs procps top once in batch mode, which\n\
runtop(1) explains. Examples for systemd, cron and Kubernetes, each with a\n\
deadline, are in /usr/share/doc/runtop/examples.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Its one job is running top, which procps provides. The binary is static,
# so it needs no shared libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS procps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
# Debug symbols as Debian ships them: cpack moves the program's debug
# information into runtop-dbgsym_VERSION_ARCH.ddeb
# as /usr/lib/debug/.build-id/XX/YYYY.debug, stripping the program it
# leaves in the package. With the target's own tools, for any architecture.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_OBJCOPY_EXECUTABLE ${CMAKE_OBJCOPY})
set(CPACK_READELF_EXECUTABLE ${CMAKE_READELF})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The package is for the architecture the program is built for.
set(RUNTOP_DEB_ARCHITECTURE ${RUNTOP_ARCH})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${RUNTOP_DEB_ARCHITECTURE})

# The package's own build of the program, from the same objects: it alone
# carries the package metadata note (type, name, version, architecture)
# that systemd-coredump and the like read, so that a core image taken under
# RUNTOP_CRASH=core names the package that crashed. A plain build claims no
# package.
set(RUNTOP_PACKAGE_NOTE
    "{\"type\":\"deb\",\"name\":\"runtop\",\"version\":\"${PROJECT_VERSION}\",\"architecture\":\"${RUNTOP_DEB_ARCHITECTURE}\"}")
runtop_program(runtop_deb EXCLUDE_FROM_ALL)
set_target_properties(runtop_deb PROPERTIES OUTPUT_NAME runtop
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/deb)
target_link_options(runtop_deb PRIVATE "SHELL:-Xlinker '--package-metadata=${RUNTOP_PACKAGE_NOTE}'")
install(TARGETS runtop_deb RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debian
        EXCLUDE_FROM_ALL)

# A package made twice from one commit is the same to the bit: file times
# come from SOURCE_DATE_EPOCH, which is the date of the changelog's latest
# entry when the caller sets none (read at cpack time, below).
include(packaging/source-date.cmake)
set(CPACK_RUNTOP_CHANGELOG_EPOCH ${RUNTOP_CHANGELOG_EPOCH})
set(CPACK_RUNTOP_BUILD ${CMAKE_BINARY_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack-time.cmake)

# A static binary carries the C library and the compiler's runtime inside it,
# so Debian policy asks the package to name their source packages, at the
# versions that were linked in: found from the very archives the link uses
# (on musl: musl's C library and gcc's helpers, and no libstdc++ at all).
set(RUNTOP_BUILT_USING "")
find_program(DPKG_QUERY dpkg-query)
if(DPKG_QUERY AND RUNTOP_LINKS_STATIC)
  set(archives "")
  set(built_using_names "")
  if(RUNTOP_USES_MUSL)
    list(APPEND archives ${RUNTOP_MUSL_LIBC_A})
    set(compiler_archives libgcc.a libgcc_eh.a)
  else()
    set(compiler_archives libc.a libstdc++.a libgcc.a)
  endif()
  foreach(archive ${compiler_archives})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND archives ${path})
  endforeach()
  foreach(path ${archives})
    file(REAL_PATH "${path}" path)
    # A sysroot unpacked from another release's packages says itself what
    # it holds, as "SOURCE (= VERSION)"; a compiler another release lent
    # (tools/release-packages tools) says it archive by archive.
    set(source "")
    if(RUNTOP_SYSROOT AND path MATCHES "^${RUNTOP_SYSROOT}/" AND EXISTS "${RUNTOP_SYSROOT}/built-using")
      file(STRINGS "${RUNTOP_SYSROOT}/built-using" source LIMIT_COUNT 1)
    elseif(path MATCHES "^(.*/tools-${RUNTOP_ARCH})/")
      set(owners "")
      if(EXISTS "${CMAKE_MATCH_1}/owners")
        file(STRINGS "${CMAKE_MATCH_1}/owners" owners)
      endif()
      foreach(line ${owners})
        string(FIND "${line}" "${path}\t" at)
        if(at EQUAL 0)
          string(REGEX REPLACE "^[^\t]*\t" "" source "${line}")
        endif()
      endforeach()
    else()
      execute_process(COMMAND ${DPKG_QUERY} -S "${path}" OUTPUT_VARIABLE owner
                      RESULT_VARIABLE failed ERROR_QUIET)
      if(failed)
        continue()
      endif()
      # "musl-dev:amd64: /usr/lib/...": the first owner, with the architecture
      # dpkg names it by. Without that qualifier, a machine with the package
      # for two architectures answers for both.
      string(REGEX REPLACE "\n.*" "" owner "${owner}")
      string(REGEX REPLACE ": .*" "" owner "${owner}")
      string(REGEX REPLACE ",.*" "" owner "${owner}")
      set(format "\${source:Package} (= \${source:Version})\n")
      execute_process(COMMAND ${DPKG_QUERY} -W "-f=${format}" ${owner}
                      OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX REPLACE "\n.*" "" source "${source}")
    endif()
    # Each source package once, at the version first found.
    string(REGEX REPLACE " .*" "" name "${source}")
    if(source AND NOT "${name}" IN_LIST built_using_names)
      list(APPEND built_using_names "${name}")
      list(APPEND RUNTOP_BUILT_USING "${source}")
    endif()
  endforeach()
  list(JOIN RUNTOP_BUILT_USING ", " RUNTOP_BUILT_USING)
endif()
# CPack writes no Built-Using field itself; the script adds it to the made
# package.
set(CPACK_RUNTOP_BUILT_USING "${RUNTOP_BUILT_USING}")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/add-built-using.cmake)

# Files only the package needs, in an install component of their own that a
# plain `cmake --install` leaves out.
find_program(GZIP gzip REQUIRED)
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${doc_dir})
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${doc_dir}/changelog.gz
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(debian_changelog DEPENDS ${doc_dir}/changelog.gz)
install(FILES packaging/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT debian EXCLUDE_FROM_ALL)
# Static on purpose: it is cheaper to start and depends on no library.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME runtop COMPONENT debian EXCLUDE_FROM_ALL)
# A plain install carries the licence instead; the package has its copyright
# file for that.
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
