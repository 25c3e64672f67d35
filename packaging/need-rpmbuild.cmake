# SPDX-License-Identifier: MIT
# Run by the rpm and release targets: says plainly that rpmbuild is missing,
# where CPack would say it deep in its own output once all else is built.
find_program(rpmbuild rpmbuild NO_CACHE)
if(NOT rpmbuild)
  message(FATAL_ERROR "no rpmbuild, which the RPM needs: install Debian's rpm package "
          "(tools/install-deps rpm), then build again")
endif()
