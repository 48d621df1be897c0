# Runs the string-id generator (GENERATOR) on small tables in WORK_DIR:
# - a good names table gives a header with its names and numbers and none of the texts;
# - the header is left untouched when only a text changed, and rewritten when the names did;
# - every faulty names table stops it with a message that says what is wrong, and no header.
cmake_minimum_required(VERSION 3.25)

foreach(var GENERATOR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(table "${WORK_DIR}/en.tsv")
set(names "${WORK_DIR}/names.tsv")
set(header "${WORK_DIR}/StringIds.h")

function(generate result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTABLE=${table} -DNAMES=${names} -DOUTPUT=${header} -P ${GENERATOR}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} "${result}" PARENT_SCOPE)
  # CMake wraps long messages: compare them with every run of blanks and line breaks as one blank.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

function(expect_contains text wanted what)
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: \"${wanted}\" is missing from:\n${text}")
  endif()
endfunction()

# -- a good table ---------------------------------------------------------------------------------
# Texts may hold ';' and CR LF line ends; comments may hold ';'.
file(WRITE "${table}" "1\tOne\n20\tTwenty; or so\r\n300\tThree hundred\n")
file(WRITE "${names}" "# a comment; with a semicolon\n1\tkOne\n\n300\tkThreeHundred\n")
generate(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a good table was refused:\n${output}")
endif()
file(READ "${header}" text)
expect_contains("${text}" "namespace ids {" "header")
expect_contains("${text}" "inline constexpr int kOne = 1;" "header")
expect_contains("${text}" "inline constexpr int kThreeHundred = 300;" "header")
if(text MATCHES "Three hundred|kTwenty")
  message(FATAL_ERROR "the header holds a text or a name nobody gave:\n${text}")
endif()

# A changed text leaves the header alone (its time stamp is set far back to see that) ...
execute_process(COMMAND touch -d "2001-01-01 00:00:00" "${header}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "touch failed")
endif()
file(WRITE "${table}" "1\tOne, reworded\n20\tTwenty; or so\r\n300\tThree hundred\n")
generate(result output)
file(TIMESTAMP "${header}" year "%Y")
if(NOT result EQUAL 0 OR NOT year STREQUAL "2001")
  message(FATAL_ERROR "a text change rewrote the header (result ${result}, year ${year}):\n${output}")
endif()
# ... a new name rewrites it.
file(APPEND "${names}" "20\tkTwenty\n")
generate(result output)
file(TIMESTAMP "${header}" year "%Y")
file(READ "${header}" text)
if(NOT result EQUAL 0 OR year STREQUAL "2001")
  message(FATAL_ERROR "a new name did not rewrite the header (result ${result}, year ${year}):\n${output}")
endif()
expect_contains("${text}" "inline constexpr int kTwenty = 20;" "header")

# -- faulty names tables --------------------------------------------------------------------------
# Each case: "<names table>|<words the message must hold>" ('|' separates, '\n' is a line break).
set(cases
  "1\tkOne\n2\tkTwo\n|names.tsv:2: string id 2 (kTwo) has no text in"
  "1\tkOne\n300\tkOne\n|names.tsv:2: the name kOne is given twice"
  "1\tkOne\n1\tkUno\n|names.tsv:2: string id 1 has a second name, kUno"
  "1 kOne\n|names.tsv:1: expected"
  "1\tOne\n|names.tsv:1: expected"
  "1\tkOne x\n|names.tsv:1: expected"
  "x1\tkOne\n|names.tsv:1: expected"
  "1\tkOne\n300x\tkThreeHundred\n|names.tsv:2: expected"
  "1\tkOne\n20\tkTwenty,x\n|names.tsv:2: expected")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 content)
  list(GET parts 1 wanted)
  file(REMOVE "${header}")
  file(WRITE "${names}" "${content}")
  generate(result output)
  if(result EQUAL 0)
    message(FATAL_ERROR "the names table \"${content}\" was taken")
  endif()
  expect_contains("${output}" "${wanted}" "the message for \"${content}\"")
  if(EXISTS "${header}")
    message(FATAL_ERROR "the names table \"${content}\" left a header")
  endif()
endforeach()

# A ';' would split an entry as a CMake list: refused on its own.
file(REMOVE "${header}")
file(WRITE "${names}" "1\tkOne;x\n")
generate(result output)
if(result EQUAL 0 OR EXISTS "${header}")
  message(FATAL_ERROR "a names table with a ';' in an entry was taken")
endif()
expect_contains("${output}" "an entry holds a" "the message for a ';'")

message(STATUS "string-id generator: all cases passed")
