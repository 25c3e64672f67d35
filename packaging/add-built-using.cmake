# SPDX-License-Identifier: MIT
# Run by cpack once it has made the package: adds the Built-Using field,
# which CPack cannot write, to each .deb, leaving its files as they are.
if(NOT CPACK_RUNTOP_BUILT_USING)
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root "${deb}.d")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  # The modes the package was made with, whatever the umask of this rewrite:
  # directories and executables 0755, everything else 0644.
  execute_process(COMMAND chmod -R u+rwX,go=u-w "${root}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${root}/DEBIAN/control" control)
  string(STRIP "${control}" control)  # it ends with a blank line
  file(WRITE "${root}/DEBIAN/control" "${control}\nBuilt-Using: ${CPACK_RUNTOP_BUILT_USING}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${root}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${root}")
  if(failed)
    message(FATAL_ERROR "could not add Built-Using to ${deb}")
  endif()
endforeach()
