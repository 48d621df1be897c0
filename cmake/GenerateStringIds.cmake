# Writes the header of named string ids from the names table and the English string table.
#
#   cmake -DTABLE=<en.tsv> -DNAMES=<names.tsv> -DOUTPUT=<StringIds.h> -P GenerateStringIds.cmake
#
# names.tsv holds one "id<TAB>kName" line per id the code uses; blank lines and lines starting
# with '#' are skipped. Every id must have a text in the English table, which every other
# language falls back to: a name whose id has no English text would show the user an empty
# string, so it stops the build here. A name that is not in the table does not compile.
#
# The header holds names and numbers only, never texts, and is rewritten only when its content
# changes: editing a text in the tables recompiles nothing.

cmake_minimum_required(VERSION 3.25)

foreach(var TABLE NAMES OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "GenerateStringIds: ${var} is not set")
  endif()
endforeach()

# The ids of the English table. The texts may hold any character (';' included), so the file is
# scanned as one string for the id at the start of each line rather than split into a list.
file(READ "${TABLE}" table_text)
string(REGEX MATCHALL "\n[0-9]+\t" table_ids "\n${table_text}")
set(known_ids "")
foreach(entry IN LISTS table_ids)
  string(STRIP "${entry}" id)
  list(APPEND known_ids "${id}")
endforeach()

file(READ "${NAMES}" names_text)
string(REPLACE "\r" "" names_text "${names_text}")
# Comments go first (keeping their line breaks, so that line numbers stay right); a ';' left in an
# entry would split it as a CMake list.
string(REGEX REPLACE "\n#[^\n]*" "\n" names_text "\n${names_text}")
string(SUBSTRING "${names_text}" 1 -1 names_text)
if(names_text MATCHES ";")
  message(FATAL_ERROR "${NAMES}: an entry holds a ';'")
endif()
string(REPLACE "\n" ";" name_lines "${names_text}")

set(body "")
set(seen_names "")
set(seen_ids "")
set(line_no 0)
foreach(line IN LISTS name_lines)
  math(EXPR line_no "${line_no} + 1")
  if(line STREQUAL "")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9]+)\t(k[A-Z][A-Za-z0-9]*)$")
    message(FATAL_ERROR "${NAMES}:${line_no}: expected \"<id><TAB>k<Name>\", found \"${line}\"")
  endif()
  set(id "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  if(NOT id IN_LIST known_ids)
    message(FATAL_ERROR "${NAMES}:${line_no}: string id ${id} (${name}) has no text in ${TABLE}")
  endif()
  if(name IN_LIST seen_names)
    message(FATAL_ERROR "${NAMES}:${line_no}: the name ${name} is given twice")
  endif()
  if(id IN_LIST seen_ids)
    message(FATAL_ERROR "${NAMES}:${line_no}: string id ${id} has a second name, ${name}")
  endif()
  list(APPEND seen_names "${name}")
  list(APPEND seen_ids "${id}")
  string(APPEND body "inline constexpr int ${name} = ${id};\n")
endforeach()

set(content "// Generated from res/strings/names.tsv at build time; edit that table, not this file.
#pragma once

// Ids of the texts in the string tables (res/strings/<lang>.tsv).
namespace ids {

${body}
} // namespace ids
")

# Through a temporary file, copied only when it differs, so that the header keeps its time stamp
# and nothing that includes it is recompiled when the names did not change.
file(WRITE "${OUTPUT}.tmp" "${content}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
