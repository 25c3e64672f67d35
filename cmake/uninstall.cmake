# SPDX-License-Identifier: MIT
# `cmake --build build --target uninstall`: removes what `cmake --install
# build` last put in place, as build/install_manifest.txt lists it (under
# $DESTDIR when that is set), then the directories that are runtop's own
# (libexec/runtop, and share/doc/runtop with its examples) once empty. The
# directories it shares with other programs (bin, share/man/man1) stay.
if(NOT EXISTS "${RUNTOP_MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${RUNTOP_MANIFEST} is missing (run cmake --install first)")
endif()
file(STRINGS "${RUNTOP_MANIFEST}" installed)
set(prefix "")
foreach(path IN LISTS installed)
  if(path MATCHES "^(.*)/${RUNTOP_BINDIR}/runtop$")
    set(prefix "${CMAKE_MATCH_1}")
  endif()
  file(REMOVE "$ENV{DESTDIR}${path}")
  message(STATUS "Removed: $ENV{DESTDIR}${path}")
endforeach()
if(prefix STREQUAL "")
  message(FATAL_ERROR "${RUNTOP_MANIFEST} names no ${RUNTOP_BINDIR}/runtop: not runtop's install")
endif()
foreach(dir "${RUNTOP_LIBEXECDIR}/runtop" "${RUNTOP_DOCDIR}/examples" "${RUNTOP_DOCDIR}")
  set(dir "$ENV{DESTDIR}${prefix}/${dir}")
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    file(REMOVE_RECURSE "${dir}")
    message(STATUS "Removed: ${dir}/")
  endif()
endforeach()
