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
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      continue()
    elseif(IS_DIRECTORY "${entry}")
      file(CHMOD "${entry}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
           GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
      execute_process(COMMAND test -x "${entry}" RESULT_VARIABLE not_executable)
      set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
      if(NOT not_executable)
        list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
      endif()
      file(CHMOD "${entry}" PERMISSIONS ${mode})
    endif()
  endforeach()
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
