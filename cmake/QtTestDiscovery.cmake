# One CTest test per Qt Test function, found in the built test program
# itself (its -functions list), so a new test function runs without being
# listed anywhere. Works like gtest_discover_tests: the list is written after
# each build and read by CTest.
#
#   sitback_discover_qt_tests(target
#     [PREFIX name]           tests are called <name>.<function> (default: target)
#     [WRAPPER command...]    run as: command... <test program> <function>
#     [PROPERTIES key value...])  set on every test (ENVIRONMENT, TIMEOUT, ...)
#
# The list is taken on the offscreen platform, so the build needs no display.
# SPDX-License-Identifier: GPL-3.0-or-later

set(_sitback_qt_list_script ${CMAKE_CURRENT_LIST_DIR}/QtTestList.cmake)

function(sitback_discover_qt_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "WRAPPER;PROPERTIES")
  if(NOT arg_PREFIX)
    set(arg_PREFIX ${target})
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(template ${dir}/${target}_qt_tests_template.cmake)
  set(output ${dir}/${target}_qt_tests.cmake)

  # One test's lines, with @FUNCTION@ where its function goes.
  set(name "${arg_PREFIX}.@FUNCTION@")
  set(command)
  foreach(word IN LISTS arg_WRAPPER)
    string(APPEND command " [==[${word}]==]")
  endforeach()
  string(APPEND command " [==[$<TARGET_FILE:${target}>]==] @FUNCTION@")
  set(properties)
  list(LENGTH arg_PROPERTIES count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET arg_PROPERTIES ${i} key)
      list(GET arg_PROPERTIES ${j} value)
      string(APPEND properties " ${key} [==[${value}]==]")
    endforeach()
  endif()
  set(content "add_test([==[${name}]==]${command})\n")
  if(properties)
    string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES${properties})\n")
  endif()
  file(GENERATE OUTPUT ${template} CONTENT "${content}")

  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
      -D "TEMPLATE=${template}"
      -D "OUTPUT=${output}"
      -P ${_sitback_qt_list_script}
    BYPRODUCTS ${output}
    VERBATIM)

  # Read by CTest; missing until the first build, which CTest tolerates.
  set(include ${dir}/${target}_qt_tests_include.cmake)
  file(WRITE ${include}
    "if(EXISTS [==[${output}]==])\n  include([==[${output}]==])\nelse()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()
