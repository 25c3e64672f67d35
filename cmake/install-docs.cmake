# SPDX-License-Identifier: MIT
# Run at install time: writes the manual page and the examples with the
# paths of this very installation (a package installs under /usr, a plain
# install under /usr/local or its --prefix) and installs them, the examples
# not enabled, as documents.
set(RUNTOP_BIN "${CMAKE_INSTALL_PREFIX}/${RUNTOP_BINDIR}")
set(RUNTOP_LIBEXEC "${CMAKE_INSTALL_PREFIX}/${RUNTOP_LIBEXECDIR}/runtop")
set(RUNTOP_DOC "${CMAKE_INSTALL_PREFIX}/${RUNTOP_DOCDIR}")
set(RUNTOP_MAN "${CMAKE_INSTALL_PREFIX}/${RUNTOP_MANDIR}")
# man finds the page by name under /usr and /usr/local; anywhere else the
# units name the page's own file.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(RUNTOP_DOCUMENTATION "man:runtop(1)")
else()
  set(RUNTOP_DOCUMENTATION "file:${RUNTOP_MAN}/man1/runtop.1.gz")
endif()

# The page's source names the Debian package's paths, and holds what
# applies to one kind of install alone (the Debian package, the RPM, a
# plain install), each between its marks: the others' go.
file(READ "${RUNTOP_SOURCE}/runtop.1" page)
if("$ENV{DESTDIR}" MATCHES "_CPack_Packages/[^/]+/RPM/")
  set(kind rpm)
elseif("$ENV{DESTDIR}" MATCHES "_CPack_Packages/")
  set(kind deb)
else()
  set(kind plain)
endif()
set(end_mark ".\\\" end\n")
string(LENGTH "${end_mark}" end_length)
foreach(other deb rpm plain)
  set(open_mark ".\\\" ${other}-only:\n")
  if(other STREQUAL kind)
    string(REPLACE "${open_mark}" "" page "${page}")
    continue()
  endif()
  string(FIND "${page}" "${open_mark}" at)
  while(at GREATER_EQUAL 0)
    string(SUBSTRING "${page}" 0 ${at} before)
    string(SUBSTRING "${page}" ${at} -1 rest)
    string(FIND "${rest}" "${end_mark}" end)
    math(EXPR end "${end} + ${end_length}")
    string(SUBSTRING "${rest}" ${end} -1 after)
    set(page "${before}${after}")
    string(FIND "${page}" "${open_mark}" at)
  endwhile()
endforeach()
string(REPLACE "${end_mark}" "" page "${page}")
string(REPLACE "/usr/libexec/runtop" "${RUNTOP_LIBEXEC}" page "${page}")
string(REPLACE "/usr/bin/runtop" "${RUNTOP_BIN}/runtop" page "${page}")
string(REPLACE "/usr/share/doc/runtop" "${RUNTOP_DOC}" page "${page}")
# Each file is written anew, not over one that an install as root left
# (the directories are the build's own, made when it was configured).
file(REMOVE "${RUNTOP_BUILD}/man/runtop.1" "${RUNTOP_BUILD}/man/runtop.1.gz")
file(WRITE "${RUNTOP_BUILD}/man/runtop.1" "${page}")
execute_process(COMMAND gzip -9nf "${RUNTOP_BUILD}/man/runtop.1" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${RUNTOP_BUILD}/man/runtop.1.gz" DESTINATION "${RUNTOP_MAN}/man1"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

set(made "")
foreach(example IN LISTS RUNTOP_EXAMPLES)
  file(REMOVE "${RUNTOP_BUILD}/examples/${example}")
  configure_file("${RUNTOP_SOURCE}/examples/${example}" "${RUNTOP_BUILD}/examples/${example}" @ONLY)
  list(APPEND made "${RUNTOP_BUILD}/examples/${example}")
endforeach()
file(INSTALL ${made} DESTINATION "${RUNTOP_DOC}/examples"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
