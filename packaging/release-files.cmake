# SPDX-License-Identifier: MIT
# Run by the release target: makes the packages and puts one architecture's
# release files into dist/ beside the others', then writes SHA256SUMS over
# all of them. Made twice from one commit, every file is the same to the
# bit: their times come from SOURCE_DATE_EPOCH, which is the commit's time
# when the caller sets none (and the changelog's outside a git checkout).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} AND EXISTS "${RUNTOP_SOURCE}/.git")
  execute_process(COMMAND git -C "${RUNTOP_SOURCE}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
endif()
foreach(generator DEB RPM)
  execute_process(COMMAND "${RUNTOP_CPACK}" -G ${generator} WORKING_DIRECTORY "${RUNTOP_BUILD}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cpack -G ${generator} failed in ${RUNTOP_BUILD}:\n${output}")
  endif()
endforeach()

set(dist "${RUNTOP_SOURCE}/dist")
file(MAKE_DIRECTORY "${dist}")
string(REPLACE "runtop_" "runtop-dbgsym_" debug_package "${RUNTOP_DEB}.ddeb")
foreach(made release/${RUNTOP_NAME} release/${RUNTOP_NAME}.debug ${RUNTOP_DEB}.deb
        ${debug_package} ${RUNTOP_RPM})
  get_filename_component(name "${made}" NAME)
  file(COPY_FILE "${RUNTOP_BUILD}/${made}" "${dist}/${name}" ONLY_IF_DIFFERENT)
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake")
runtop_write_sha256sums("${dist}")
