# Warnings are on for every target built from our own sources; VANTRELL_WERROR (on in CI, through
# scripts/test) makes them errors there. Headers of Qt, GoogleTest and the pkg-config libraries come
# in through imported targets as system headers, so their warnings never count.
option(VANTRELL_WERROR "Treat compiler warnings in our own code as errors" OFF)
function(vantrell_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${VANTRELL_WERROR}>:-Werror>)
endfunction()

# vantrell_include_root(<target> <folder> [PUBLIC|PRIVATE])
# Gives <target> an include root of its own that holds nothing but <folder>: the build folder's
# include/<folder>/<folder> is a link to the source folder, so "#include "<folder>/X.h"" finds it and
# no other folder of ours. A target sees the headers of another layer only by linking that
# layer's library, which brings its root along; a source that includes a header of a layer it
# does not link (a layer above it) fails to compile.
function(vantrell_include_root target folder)
  set(scope PUBLIC)
  if(ARGC GREATER 2)
    set(scope ${ARGV2})
  endif()
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} ${scope} ${root})
endfunction()

# vantrell_subsystem(<folder> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
# Builds the static library vantrell_<folder> from every .cpp/.h below the folder
# (ui/main.cpp excepted), so adding a file needs no CMake edit.
# DEPS are the libraries its headers include (its dependents see them too); PRIVATE_DEPS the
# ones only its sources use. Each lists exactly the layers below it that the folder uses.
function(vantrell_subsystem folder)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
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
  vantrell_include_root(${target} ${folder})
  vantrell_warnings(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()
