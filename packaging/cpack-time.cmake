# SPDX-License-Identifier: MIT
# Read by cpack itself: file times in the package, and in its rewrite with
# Built-Using, come from SOURCE_DATE_EPOCH; without one from the caller, the
# date of the changelog's latest entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_RUNTOP_CHANGELOG_EPOCH}")
endif()
