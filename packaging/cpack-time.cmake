# SPDX-License-Identifier: MIT
# Read by cpack itself, once for each generator.
# File times in the package, and in its rewrite with Built-Using, come from
# SOURCE_DATE_EPOCH; without one from the caller, the date of the
# changelog's latest entry.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_RUNTOP_CHANGELOG_EPOCH}")
endif()
# The documents, the wrapper and the examples go into both packages; each
# has its own program and what only it carries.
if(CPACK_GENERATOR STREQUAL "RPM")
  set(only rpm)
else()
  set(only debian)
endif()
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CPACK_RUNTOP_BUILD};runtop;Unspecified;/;${CPACK_RUNTOP_BUILD};runtop;${only};/")
