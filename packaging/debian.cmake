# The Debian package, made by `cpack` in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME runtop)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "runtop developers <runtop@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "run top and report whether the run went well")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "runtop runs the system's top, found through PATH, with its standard streams\non /dev/null, waits for it and reports the outcome: nothing and status 0\nwhen top exits with 0, otherwise one time-stamped line on standard error\nand status 1. It has a fixed response to every signal and starts top\nunder fixed conditions, for use from scripts, cron, systemd timers and\ncontainer probes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Its one job is running top, which procps provides. The binary is static,
# so it needs no shared libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS procps)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# Files every Debian package carries in its documentation directory; a
# plain install puts them there too.
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/debian-doc)
file(MAKE_DIRECTORY ${doc_dir})
add_custom_command(OUTPUT ${doc_dir}/changelog.gz
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog > ${doc_dir}/changelog.gz
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${doc_dir}/changelog.gz)
install(FILES packaging/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Static on purpose: it is cheaper to start and depends on no library.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME runtop)
include(CPack)
