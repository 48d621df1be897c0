# Warnings are on for every target built from our own sources; VANTRELL_WERROR (on in CI, through
# scripts/test) makes them errors there. Headers of Qt, GoogleTest and the pkg-config libraries come
# in through imported targets as system headers, so their warnings never count.
option(VANTRELL_WERROR "Treat compiler warnings in our own code as errors" OFF)
function(vantrell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VANTRELL_WERROR}>:-Werror>)
endfunction()

# vantrell_subsystem(<folder> [DEPS <targets...>] [QT <components...>])
# Builds the static library vantrell_<folder> from every .cpp/.h below the folder
# (ui/main.cpp excepted), so adding a file needs no CMake edit.
function(vantrell_subsystem folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/ui/main\\.cpp$")
  set(target vantrell_${folder})
  if(NOT sources)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    # Written only when its text changes: a rewrite at every configure would make every
    # later build recompile the stub and relink the program.
    file(CONFIGURE OUTPUT ${stub} CONTENT "// ${target} has no sources yet\n")
    set(sources ${stub})
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  vantrell_warnings(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()
