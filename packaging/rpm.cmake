# SPDX-License-Identifier: MIT
# The RPM, for Fedora, RHEL and openSUSE, made by `cpack -G RPM` (rpmbuild)
# in the build directory: the same files in the same places as the Debian
# package, with the release's stripped program, for the architecture the
# program is built for under RPM's name for it.
runtop_arch_field(${RUNTOP_ARCH} rpm RUNTOP_RPM_ARCHITECTURE)
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${RUNTOP_RPM_ARCHITECTURE})
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
if(RUNTOP_SOURCE_URL)
  set(CPACK_RPM_PACKAGE_URL ${RUNTOP_SOURCE_URL})
endif()
set(CPACK_RPM_PACKAGE_SUMMARY "Run top and report whether the run went well")
string(REPLACE "\n.\n" "\n\n" CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
# top comes from procps-ng on Fedora and RHEL, and from procps on openSUSE.
set(CPACK_RPM_PACKAGE_REQUIRES "(procps-ng or procps)")
set(CPACK_PACKAGE_RELOCATABLE OFF)  # its wrapper names /usr/bin/top, so it stays under /usr
set(CPACK_RPM_PACKAGE_VENDOR "runtop developers")
set(CPACK_RPM_COMPRESSION_TYPE xz)
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/libexec /usr/share/man /usr/share/man/man1
    /usr/share/licenses)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/runtop/LICENSE")
# The program is stripped already, and rpmbuild's own strip and debug
# extraction are the build machine's, which know no other architecture:
# in their place, every file gets SOURCE_DATE_EPOCH's time (as the .deb's
# do), whenever it was made or checked out. Made twice from one commit, the
# package is then the same to the bit: it names no build host either.
set(CPACK_RPM_SPEC_INSTALL_POST "find $RPM_BUILD_ROOT -exec touch -h -d @$SOURCE_DATE_EPOCH {} +")
set(rpm_packager "")
if(RUNTOP_MAINTAINER)
  set(rpm_packager "%define packager ${RUNTOP_MAINTAINER}\n")
endif()
set(CPACK_RPM_SPEC_MORE_DEFINE
    "${rpm_packager}%define _build_id_links none
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define source_date_epoch_from_changelog 0")

# The changelog in RPM's form, from the Debian one: an entry per release,
# newest first, each at its own second (in UTC), as the Debian one has it.
file(STRINGS packaging/changelog changelog_lines)
set(rpm_changelog "")
set(changes "")
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^runtop \\(([^)]*)\\)")
    set(release_version ${CMAKE_MATCH_1})
  elseif(line MATCHES "^  \\* (.*)")
    string(APPEND changes "- ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^    (.*)")
    string(APPEND changes "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ -- (.*)  (.*)$")
    set(who ${CMAKE_MATCH_1})
    execute_process(COMMAND env LC_ALL=C date -u -d "${CMAKE_MATCH_2}" "+%a %b %d %H:%M:%S UTC %Y" OUTPUT_VARIABLE when
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(APPEND rpm_changelog "* ${when} ${who} - ${release_version}-1\n${changes}\n")
    set(changes "")
  endif()
endforeach()
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog "${rpm_changelog}")
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_BINARY_DIR}/rpm-changelog)

# What only the RPM holds: the stripped program, and the licence where RPM
# systems keep licences.
install(PROGRAMS ${RUNTOP_RELEASE_BINARY} DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME runtop
        COMPONENT rpm EXCLUDE_FROM_ALL)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/runtop COMPONENT rpm
        EXCLUDE_FROM_ALL)
