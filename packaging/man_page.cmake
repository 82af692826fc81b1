# Writes a program's man page from its --help text, gzip-compressed as Debian wants it.
# Arguments: PROGRAM (the built program), NAME, SUMMARY (the one line of NAME), VERSION, OUT
# (the .1.gz file).
# The program runs without a display (and, in a sanitizer build, without the leak check, which
# is the tests' business); its text is shown as written (no fill), every character that roff
# would read as a request or an escape made literal.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                        --unset=QT_QPA_PLATFORM ASAN_OPTIONS=detect_leaks=0 ${PROGRAM} --help
                RESULT_VARIABLE result OUTPUT_VARIABLE help ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${NAME} --help ended with ${result}: ${errors}")
endif()

string(REPLACE "\\" "\\e" help "${help}")
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
# Kept out of the list's way while it is split into lines.
string(REPLACE ";" "@ZR_SEMICOLON@" help "${help}")
string(REPLACE "[" "@ZR_OPEN@" help "${help}")
string(REPLACE "]" "@ZR_CLOSE@" help "${help}")
string(REPLACE "\n" ";" lines "${help}")
set(body)
foreach(line IN LISTS lines)
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  elseif(line STREQUAL "")
    set(line ".sp")
  endif()
  string(APPEND body "${line}\n")
endforeach()
string(REPLACE "@ZR_SEMICOLON@" ";" body "${body}")
string(REPLACE "@ZR_OPEN@" "[" body "${body}")
string(REPLACE "@ZR_CLOSE@" "]" body "${body}")
string(TOUPPER "${NAME}" title)
string(REPLACE "_" "\\_" title "${title}")
string(REPLACE "-" "\\-" summary "${SUMMARY}")
file(WRITE "${OUT}.tmp"
     ".TH ${title} 1 \"\" \"ZR_Tool ${VERSION}\" \"User Commands\"\n"
     ".SH NAME\n${NAME} \\- ${summary}\n"
     ".SH DESCRIPTION\n"
     "The text \\fB${NAME} \\-\\-help\\fR prints:\n"
     ".PP\n.nf\n.ft CR\n.in 0\n${body}.ft\n.fi\n"
     ".SH SEE ALSO\n"
     "README.md and the docs folder installed with ZR_Tool (doc/zr\\-tool under its share "
     "folder).\n")
execute_process(COMMAND gzip -9nc "${OUT}.tmp" OUTPUT_FILE "${OUT}" RESULT_VARIABLE result)
file(REMOVE "${OUT}.tmp")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip of ${OUT} failed")
endif()
