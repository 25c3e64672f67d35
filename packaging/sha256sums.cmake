# SPDX-License-Identifier: MIT
# SHA256SUMS over every other file of a release directory, by name, in the
# form `sha256sum -c` reads.
function(runtop_write_sha256sums dir)
  file(GLOB names RELATIVE "${dir}" "${dir}/*")
  list(SORT names)
  set(sums "")
  foreach(name IN LISTS names)
    if(NOT name STREQUAL "SHA256SUMS" AND NOT IS_DIRECTORY "${dir}/${name}")
      file(SHA256 "${dir}/${name}" sum)
      string(APPEND sums "${sum}  ${name}\n")
    endif()
  endforeach()
  file(WRITE "${dir}/SHA256SUMS" "${sums}")
endfunction()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  runtop_write_sha256sums("${RUNTOP_DIST}")
endif()
