# SPDX-License-Identifier: MIT
# Run by the release target: makes the packages and the install tarball and
# puts one architecture's release files into dist/ beside the others', then
# writes SHA256SUMS over all of them. Made twice from one commit with the
# same tools, every file is the same to the bit: their times are
# SOURCE_DATE_EPOCH, or the changelog's latest date when the caller sets
# none (packaging/source-date.cmake).
include("${CMAKE_CURRENT_LIST_DIR}/source-date.cmake")
set(ENV{SOURCE_DATE_EPOCH} "${RUNTOP_SOURCE_DATE_EPOCH}")
foreach(generator DEB RPM)
  execute_process(COMMAND "${RUNTOP_CPACK}" -G ${generator} WORKING_DIRECTORY "${RUNTOP_BUILD}"
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cpack -G ${generator} failed in ${RUNTOP_BUILD}:\n${output}")
  endif()
endforeach()

# The install tarball: what an install under a prefix holds (the release's
# program, the top wrapper, the manual page, the licence and the examples),
# by their paths under the prefix, so that `tar -xzf ... -C PREFIX`
# installs it; its page and examples name /usr/local's paths. It holds
# files alone: extracting it makes the directories that are missing and
# leaves alone those that are there.
set(stage "${RUNTOP_BUILD}/release/tarball")
set(prefix "${stage}/usr/local")
file(REMOVE_RECURSE "${stage}")
foreach(component Unspecified licence)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${stage}" RUNTOP_STAGING=1
                          "${CMAKE_COMMAND}" --install "${RUNTOP_BUILD}" --prefix /usr/local
                          --component ${component}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(INSTALL "${RUNTOP_BUILD}/release/${RUNTOP_NAME}" DESTINATION "${prefix}/bin"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(RENAME "${prefix}/bin/${RUNTOP_NAME}" "${prefix}/bin/runtop")
file(GLOB_RECURSE members RELATIVE "${prefix}" "${prefix}/*")
list(SORT members)
execute_process(COMMAND tar --create --file - --format=gnu --no-recursion --mtime=@${RUNTOP_SOURCE_DATE_EPOCH}
                        --owner=0 --group=0 --numeric-owner -C "${prefix}" ${members}
                COMMAND gzip -9n OUTPUT_FILE "${RUNTOP_BUILD}/release/${RUNTOP_NAME}.tar.gz"
                COMMAND_ERROR_IS_FATAL ANY)

set(dist "${RUNTOP_SOURCE}/dist")
file(MAKE_DIRECTORY "${dist}")
string(REPLACE "runtop_" "runtop-dbgsym_" debug_package "${RUNTOP_DEB}.ddeb")
foreach(made release/${RUNTOP_NAME} release/${RUNTOP_NAME}.debug release/${RUNTOP_NAME}.tar.gz ${RUNTOP_DEB}.deb
        ${debug_package} ${RUNTOP_RPM})
  get_filename_component(name "${made}" NAME)
  file(COPY_FILE "${RUNTOP_BUILD}/${made}" "${dist}/${name}" ONLY_IF_DIFFERENT)
endforeach()
include("${CMAKE_CURRENT_LIST_DIR}/sha256sums.cmake")
runtop_write_sha256sums("${dist}")
