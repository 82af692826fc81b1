# zr_tool --version names the project's version and --help lists every option, both without a
# display: run with no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, as from a text console or a
# package's build.
# Arguments: PROGRAM, VERSION.
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
               --unset=QT_QPA_PLATFORM)
execute_process(COMMAND ${no_display} ${PROGRAM} --version RESULT_VARIABLE result
                OUTPUT_VARIABLE version ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT version STREQUAL "ZR_Tool ${VERSION}\n")
  message(FATAL_ERROR "--version gave (${result}) '${version}', not 'ZR_Tool ${VERSION}': ${errors}")
endif()
execute_process(COMMAND ${no_display} ${PROGRAM} --help RESULT_VARIABLE result
                OUTPUT_VARIABLE help ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "--help ended with ${result}: ${errors}")
endif()
foreach(option "Usage: zr_tool [options]" --help --version --demo "--traffic-rows <N>"
               "--usb-model <model>" "the exit status is 128 + the signal")
  string(FIND "${help}" "${option}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "--help does not list ${option}:\n${help}")
  endif()
endforeach()
# -v and -h are no part of Qt's own single-dash options: -reverse is not --version.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ${PROGRAM} -reverse
                        --traffic-rows 0
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 2 OR output MATCHES "ZR_Tool ${VERSION}")
  message(FATAL_ERROR "-reverse --traffic-rows 0 gave (${result}) '${output}' '${errors}'")
endif()
