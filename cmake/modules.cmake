# The floors of docs/architecture.md, one static library each, lowest first.
# Each links only the floor below it and its own third-party libraries, so an
# upward call is a link error. scripts/check_layers.py --list assigns the sources.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE sw_all_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/architecture.md)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check_layers.py --list
  OUTPUT_VARIABLE sw_floor_lines OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" sw_floor_lines "${sw_floor_lines}")

# sw_floor(LIB BELOW... [EXTERNAL lib...]): LIB from the sources the table gives it.
function(sw_floor lib)
  cmake_parse_arguments(F "" "" "BELOW;EXTERNAL" ${ARGN})
  set(srcs)
  foreach(line IN LISTS sw_floor_lines)
    string(REGEX MATCH "^([a-z_]+)\\|(.*)$" m "${line}")
    if(CMAKE_MATCH_1 STREQUAL lib)
      list(APPEND srcs ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_2})
    endif()
  endforeach()
  add_library(${lib} STATIC ${srcs})
  target_include_directories(${lib} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${lib} PUBLIC ${F_BELOW} ${F_EXTERNAL})
endfunction()

# sw_link_all(TARGET): the whole client (the top floor and, through it, every other).
function(sw_link_all target)
  target_link_libraries(${target} PRIVATE sw_app)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# sw_tests(NAME [LINK lib...] [LABELS l...] [SOURCES f...]): test_NAME from the
# given *_test.cpp files (default: every one of this folder), linked with the
# given floor (default: the whole client).
function(sw_tests name)
  cmake_parse_arguments(T "" "" "LABELS;LINK;SOURCES" ${ARGN})
  if(T_SOURCES)
    set(srcs ${T_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  if(NOT T_LINK)
    set(T_LINK sw_app)
  endif()
  target_link_libraries(test_${name} PRIVATE ${T_LINK} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
