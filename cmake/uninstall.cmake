# SPDX-License-Identifier: MIT
# `cmake --build build --target uninstall`: removes what `cmake --install
# build` last put in place, as build/install_manifest.txt lists it (under
# $DESTDIR when that is set), then the directories the install itself
# created (as RUNTOP_CREATED lists them: a new prefix, libexec/runtop,
# share/doc/runtop, man1), once empty. Directories that were there before
# stay, runtop's own names among them. It says what it removed, and what was
# already gone.
if(NOT EXISTS "${RUNTOP_MANIFEST}")
  message(FATAL_ERROR "nothing to uninstall: ${RUNTOP_MANIFEST} is missing (run cmake --install first)")
endif()
file(STRINGS "${RUNTOP_MANIFEST}" installed)
set(prefix "")
foreach(path IN LISTS installed)
  if(path MATCHES "^(.*)/${RUNTOP_BINDIR}/runtop$")
    set(prefix "${CMAKE_MATCH_1}")
  endif()
  if(EXISTS "$ENV{DESTDIR}${path}" OR IS_SYMLINK "$ENV{DESTDIR}${path}")
    file(REMOVE "$ENV{DESTDIR}${path}")
    message(STATUS "Removed: $ENV{DESTDIR}${path}")
  else()
    message(STATUS "Already gone: $ENV{DESTDIR}${path}")
  endif()
endforeach()
if(prefix STREQUAL "")
  message(FATAL_ERROR "${RUNTOP_MANIFEST} names no ${RUNTOP_BINDIR}/runtop: not runtop's install")
endif()
set(root "$ENV{DESTDIR}${prefix}")
# The install's own new directories, deepest first, under this prefix only:
# one that was there before is some other install's, runtop's own names
# (libexec/runtop, share/doc/runtop) included.
set(dirs "")
if(EXISTS "${RUNTOP_CREATED}")
  file(STRINGS "${RUNTOP_CREATED}" created)
  list(REVERSE created)
  foreach(dir IN LISTS created)
    string(FIND "${dir}/" "${root}/" at)
    if(at EQUAL 0)
      list(APPEND dirs "${dir}")
    endif()
  endforeach()
endif()
list(REMOVE_DUPLICATES dirs)
list(SORT dirs)
list(REVERSE dirs)  # a directory after everything below it
# rmdir, which refuses a directory that is not empty: whatever is put in one
# meanwhile stays, with the directory.
foreach(dir IN LISTS dirs)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    execute_process(COMMAND rmdir -- "${dir}" RESULT_VARIABLE kept ERROR_QUIET)
    if(NOT kept)
      message(STATUS "Removed: ${dir}/")
    endif()
  endif()
endforeach()
# What the install created and is gone now is no longer on record: a later
# install under the same prefix records afresh what it creates.
if(EXISTS "${RUNTOP_CREATED}")
  set(kept "")
  foreach(dir IN LISTS created)
    if(IS_DIRECTORY "${dir}")
      list(APPEND kept "${dir}")
    endif()
  endforeach()
  list(JOIN kept "\n" text)
  file(REMOVE "${RUNTOP_CREATED}")
  file(WRITE "${RUNTOP_CREATED}" "${text}\n")
endif()
