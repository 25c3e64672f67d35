# SPDX-License-Identifier: MIT
# Removes a program's .pdr section where its link has one (CMakeLists.txt
# says why): run after each link of the program.
#   cmake -DOBJCOPY=OBJCOPY -DREADELF=READELF -DPROGRAM=FILE -P drop-pdr.cmake
execute_process(COMMAND ${READELF} -SW ${PROGRAM} OUTPUT_VARIABLE sections COMMAND_ERROR_IS_FATAL ANY)
if(sections MATCHES " \\.pdr ")
  execute_process(COMMAND ${OBJCOPY} --remove-section=.pdr ${PROGRAM} COMMAND_ERROR_IS_FATAL ANY)
endif()
