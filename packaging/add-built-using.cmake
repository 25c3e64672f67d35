# SPDX-License-Identifier: MIT
# Run by cpack once it has made the packages, to finish what CPack cannot:
# - the program's .deb gets the Built-Using field;
# - the debug symbols' .ddeb gets md5sums with the paths inside the package
#   (CPack writes the build directory's) and, as Debian's dbgsym packages
#   have, /usr/share/doc/runtop-dbgsym as a link to runtop's documents.
# Files are left as they are; whatever is added gets the package's time.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.d?deb$")  # the RPM needs none of it
    continue()
  endif()
  set(root "${package}.d")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  if(package MATCHES "\\.ddeb$")
    file(GLOB_RECURSE debug_files RELATIVE "${root}" "${root}/usr/*")
    set(md5sums "")
    foreach(path IN LISTS debug_files)
      if(NOT IS_SYMLINK "${root}/${path}")
        file(MD5 "${root}/${path}" sum)
        string(APPEND md5sums "${sum}  ${path}\n")
      endif()
    endforeach()
    file(WRITE "${root}/DEBIAN/md5sums" "${md5sums}")
    file(MAKE_DIRECTORY "${root}/usr/share/doc")
    file(CREATE_LINK runtop "${root}/usr/share/doc/runtop-dbgsym" SYMBOLIC)
    execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${root}/usr/share"
                            "${root}/usr/share/doc" "${root}/usr/share/doc/runtop-dbgsym"
                    COMMAND_ERROR_IS_FATAL ANY)
  elseif(CPACK_RUNTOP_BUILT_USING)
    file(READ "${root}/DEBIAN/control" control)
    string(STRIP "${control}" control)  # it ends with a blank line
    file(WRITE "${root}/DEBIAN/control" "${control}\nBuilt-Using: ${CPACK_RUNTOP_BUILT_USING}\n")
  endif()
  # The modes the package was made with, whatever the umask of this rewrite:
  # directories and executables 0755, everything else 0644.
  execute_process(COMMAND chmod -R u+rwX,go=u-w "${root}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${root}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${root}")
  if(failed)
    message(FATAL_ERROR "could not finish ${package}")
  endif()
endforeach()
