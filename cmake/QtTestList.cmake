# Writes OUTPUT: the lines of TEMPLATE once per test function of the Qt Test
# program TEST_EXECUTABLE (see QtTestDiscovery.cmake).
# SPDX-License-Identifier: GPL-3.0-or-later
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(
  COMMAND ${TEST_EXECUTABLE} -functions
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed (${result}):\n${errors}")
endif()
file(READ ${TEMPLATE} template)
string(REPLACE "\n" ";" lines "${listing}")
set(content "")
set(found 0)
foreach(line IN LISTS lines)
  # "name()" per function; anything else (a warning) is skipped.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    string(REPLACE "@FUNCTION@" "${CMAKE_MATCH_1}" one "${template}")
    string(APPEND content "${one}")
    math(EXPR found "${found} + 1")
  endif()
endforeach()
if(found EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions listed no test function")
endif()
file(WRITE ${OUTPUT} "${content}")
