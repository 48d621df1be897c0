# Builds each layer probe (CASES: target:header:YES|NO) in BINARY_DIR, one after the other, and
# checks that it compiles or fails as the layers say. A probe that must fail has to fail because
# the compiler cannot find the header, not for any other reason.
cmake_minimum_required(VERSION 3.25)

foreach(var BINARY_DIR CASES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

set(faults "")
foreach(case ${CASES})
  string(REPLACE ":" ";" case "${case}")
  list(GET case 0 target)
  list(GET case 1 header)
  list(GET case 2 compiles)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "${header}: No such file or directory" not_found)
  if(compiles AND NOT result EQUAL 0)
    string(APPEND faults "${target} should compile and did not:\n${output}\n")
  elseif(NOT compiles AND result EQUAL 0)
    string(APPEND faults "${target} compiled: its library sees ${header}, a layer it does not link\n")
  elseif(NOT compiles AND not_found EQUAL -1)
    string(APPEND faults "${target} failed, but not for want of ${header}:\n${output}\n")
  else()
    message(STATUS "${target}: ${header} ${compiles}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
