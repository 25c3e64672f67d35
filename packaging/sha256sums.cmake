# SPDX-License-Identifier: MIT
# SHA256SUMS over every other file of a release directory, by name, in the
# form `sha256sum -c` reads; their signature, SHA256SUMS.asc, is not among
# them. Run as a script (tools/release's last step), it also signs them when
# RUNTOP_SIGNING_KEY in the environment names a key of gpg's keyring.
#   cmake -DRUNTOP_DIST=DIR -P packaging/sha256sums.cmake
function(runtop_write_sha256sums dir)
  file(GLOB names RELATIVE "${dir}" "${dir}/*")
  list(SORT names)
  set(sums "")
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^SHA256SUMS(\\.asc)?$" AND NOT IS_DIRECTORY "${dir}/${name}")
      file(SHA256 "${dir}/${name}" sum)
      string(APPEND sums "${sum}  ${name}\n")
    endif()
  endforeach()
  # A signature is of the sums that were signed: sums written anew (one
  # architecture's release target, run into a signed dist/) are unsigned
  # until they are signed again.
  file(REMOVE "${dir}/SHA256SUMS.asc")
  file(WRITE "${dir}/SHA256SUMS" "${sums}")
endfunction()

# A detached, ASCII-armoured signature of DIR/SHA256SUMS beside it, by KEY
# (a key id or fingerprint) from the keyring gpg reads (GNUPGHOME's, as gpg
# takes it). A passphrase is gpg's agent's to ask for.
function(runtop_sign_sha256sums dir key)
  file(REMOVE "${dir}/SHA256SUMS.asc")
  execute_process(COMMAND gpg --batch --local-user "${key}" --armor --detach-sign
                          --output "${dir}/SHA256SUMS.asc" "${dir}/SHA256SUMS"
                  RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE "${dir}/SHA256SUMS.asc")
    message(FATAL_ERROR "gpg could not sign ${dir}/SHA256SUMS with the key ${key}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  runtop_write_sha256sums("${RUNTOP_DIST}")
  if(NOT "$ENV{RUNTOP_SIGNING_KEY}" STREQUAL "")
    runtop_sign_sha256sums("${RUNTOP_DIST}" "$ENV{RUNTOP_SIGNING_KEY}")
  endif()
endif()
