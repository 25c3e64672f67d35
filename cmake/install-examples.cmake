# SPDX-License-Identifier: MIT
# Run at install time: writes the examples with the paths of this very
# installation (a package installs under /usr, a plain install under
# /usr/local or its --prefix) and installs them, not enabled, as documents.
set(RUNTOP_BIN "${CMAKE_INSTALL_PREFIX}/${RUNTOP_BINDIR}")
set(RUNTOP_LIBEXEC "${CMAKE_INSTALL_PREFIX}/${RUNTOP_LIBEXECDIR}/runtop")
set(made "")
foreach(example IN LISTS RUNTOP_EXAMPLES)
  configure_file("${RUNTOP_EXAMPLES_SOURCE}/${example}" "${RUNTOP_EXAMPLES_BUILD}/${example}" @ONLY)
  list(APPEND made "${RUNTOP_EXAMPLES_BUILD}/${example}")
endforeach()
file(INSTALL ${made} DESTINATION "${CMAKE_INSTALL_PREFIX}/${RUNTOP_DOCDIR}/examples"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
