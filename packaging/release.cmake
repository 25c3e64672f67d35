# SPDX-License-Identifier: MIT
# The packages and the release files.
#   cmake --build build --target deb       the Debian package and its debug symbols
#   cmake --build build --target rpm       the RPM
#   cmake --build build --target release   both, and the program stripped with its debug
#                                          file beside it, into dist/ with SHA256SUMS
# Who publishes the packages, and where: a publisher sets these at the
# configure step (tools/release takes them from the environment). Left
# empty, the RPM has no URL or Packager and the image no source label; the
# Debian package must name a maintainer (debian.cmake).
set(RUNTOP_SOURCE_URL "" CACHE STRING
    "Where the source is published: the RPM's URL and the image's source label (none when empty)")

# The release's program: the plain build, stripped, naming its debug file,
# which holds what was stripped. The RPM carries the same program.
set(RUNTOP_RELEASE_NAME runtop-${PROJECT_VERSION}-${RUNTOP_ARCH})
set(release_dir ${CMAKE_CURRENT_BINARY_DIR}/release)
set(RUNTOP_RELEASE_BINARY ${release_dir}/${RUNTOP_RELEASE_NAME})
file(MAKE_DIRECTORY ${release_dir})
add_custom_command(
  OUTPUT ${RUNTOP_RELEASE_BINARY} ${RUNTOP_RELEASE_BINARY}.debug
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:runtop> ${RUNTOP_RELEASE_BINARY}.debug
  COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${RUNTOP_RELEASE_NAME}.debug
          $<TARGET_FILE:runtop> ${RUNTOP_RELEASE_BINARY}
  DEPENDS runtop WORKING_DIRECTORY ${release_dir} VERBATIM)
add_custom_target(release_binary DEPENDS ${RUNTOP_RELEASE_BINARY})

include(packaging/rpm.cmake)
# Which components each generator packages is chosen at cpack time
# (packaging/cpack-time.cmake).
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};runtop;Unspecified;/")
include(CPack)

# rpmbuild, which the RPM needs, is named at the configure step where it is
# missing, and looked for again by the targets that need it (so installing
# it needs no new configure).
find_program(RUNTOP_RPMBUILD rpmbuild)
if(NOT RUNTOP_RPMBUILD)
  message(STATUS "rpmbuild was not found: the rpm and release targets need it (Debian's rpm "
          "package: tools/install-deps rpm)")
endif()
add_custom_target(rpmbuild_found COMMAND ${CMAKE_COMMAND} -P ${CMAKE_SOURCE_DIR}/packaging/need-rpmbuild.cmake
                  VERBATIM)

add_custom_target(deb COMMAND ${CMAKE_CPACK_COMMAND} -G DEB
                  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
add_dependencies(deb runtop_deb debian_changelog)
add_custom_target(rpm COMMAND ${CMAKE_CPACK_COMMAND} -G RPM
                  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
add_dependencies(rpm rpmbuild_found release_binary)

add_custom_target(release
  COMMAND ${CMAKE_COMMAND} -DRUNTOP_SOURCE=${CMAKE_SOURCE_DIR} -DRUNTOP_BUILD=${CMAKE_BINARY_DIR}
          -DRUNTOP_CPACK=${CMAKE_CPACK_COMMAND} -DRUNTOP_NAME=${RUNTOP_RELEASE_NAME}
          -DRUNTOP_DEB=runtop_${PROJECT_VERSION}_${RUNTOP_ARCH}
          -DRUNTOP_RPM=runtop-${PROJECT_VERSION}-1.${RUNTOP_RPM_ARCHITECTURE}.rpm
          -P ${CMAKE_SOURCE_DIR}/packaging/release-files.cmake
  VERBATIM)
add_dependencies(release rpmbuild_found runtop_deb debian_changelog release_binary)
