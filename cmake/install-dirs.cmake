# SPDX-License-Identifier: MIT
# Run at install time, before anything is installed: adds to RUNTOP_CREATED
# each directory that the install is about to create (the prefix, and every
# directory from it down to each of RUNTOP_DIRS, under $DESTDIR when that is
# set), keeping those an earlier install created, for the uninstall.
set(created "")
if(EXISTS "${RUNTOP_CREATED}")
  file(STRINGS "${RUNTOP_CREATED}" created)
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
foreach(dir IN LISTS RUNTOP_DIRS)
  set(path "${root}")
  string(REPLACE "/" ";" parts "${dir}")
  foreach(part "" ${parts})
    if(NOT part STREQUAL "")
      set(path "${path}/${part}")
    endif()
    if(NOT EXISTS "${path}")
      list(APPEND created "${path}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES created)
list(JOIN created "\n" text)
# Written anew, not over: an install as root before this one leaves its
# record owned by root, in a build directory that is this user's.
file(REMOVE "${RUNTOP_CREATED}")
file(WRITE "${RUNTOP_CREATED}" "${text}\n")
