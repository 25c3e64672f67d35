# SPDX-License-Identifier: MIT
# The one time every release file takes for its own (file times, build
# times, the image's dates): SOURCE_DATE_EPOCH when the caller sets it,
# else the date of packaging/changelog's latest entry, so that a package
# made alone and the whole release agree, in a git checkout or not.
# Included, it sets RUNTOP_CHANGELOG_EPOCH (the changelog's date) and
# RUNTOP_SOURCE_DATE_EPOCH (the time to take); run as a script
# (cmake -P packaging/source-date.cmake), it prints the second.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/changelog" changelog_dates REGEX "^ -- .*  ")
list(GET changelog_dates 0 latest)
string(REGEX REPLACE "^ -- .*  " "" latest "${latest}")
execute_process(COMMAND date -d "${latest}" +%s OUTPUT_VARIABLE RUNTOP_CHANGELOG_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(RUNTOP_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
else()
  set(RUNTOP_SOURCE_DATE_EPOCH "${RUNTOP_CHANGELOG_EPOCH}")
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${RUNTOP_SOURCE_DATE_EPOCH}")
endif()
