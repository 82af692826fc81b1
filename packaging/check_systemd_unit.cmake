# systemd's own check of the zr_gateway unit (systemd-analyze verify), which also wants the
# program it starts: a copy of the unit starts the built one instead of the installed one.
# Then the settings the service depends on. Arguments: UNIT, INSTALLED_PROGRAM, PROGRAM,
# WORK_DIR.
find_program(ANALYZE systemd-analyze)
if(NOT ANALYZE)
  message(STATUS "systemd-analyze is not installed (Debian package systemd); not checked")
  return()
endif()

file(READ "${UNIT}" unit)
string(REPLACE "ExecStart=${INSTALLED_PROGRAM} " "ExecStart=${PROGRAM} " copy "${unit}")
if(copy STREQUAL unit)
  message(FATAL_ERROR "the unit does not start ${INSTALLED_PROGRAM}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
file(WRITE "${WORK_DIR}/zr_gateway.service" "${copy}")
execute_process(COMMAND ${ANALYZE} verify zr_gateway.service WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# Any word from systemd is a fault: it ignores a key it does not know with only a warning.
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify (${result}):\n${output}")
endif()

foreach(line "User=zr-gateway" "SupplementaryGroups=dialout" "Restart=on-failure"
        "ExecReload=/bin/kill -HUP $MAINPID" "DeviceAllow=char-ttyUSB rw"
        "DeviceAllow=char-ttyACM rw" "DeviceAllow=char-ttyS rw" "DeviceAllow=char-hidraw rw"
        "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK")
  string(FIND "${unit}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unit lacks the line ${line}")
  endif()
endforeach()
if(unit MATCHES "\nPrivateDevices=yes")
  message(FATAL_ERROR "PrivateDevices=yes hides the serial and USB devices")
endif()
message(STATUS "systemd-analyze verify: the unit is clean")
file(REMOVE_RECURSE "${WORK_DIR}")
