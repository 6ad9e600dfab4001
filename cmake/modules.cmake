# The floors of docs/architecture.md: one folder under src/ and one static library
# each. A floor links only the floors it stands on and its own third-party
# libraries, so an upward call is a link error; scripts/check_layers.py checks the
# includes and that each folder's CMakeLists names the floors the table gives.

find_package(Python3 REQUIRED COMPONENTS Interpreter)

# sw_floor(NAME [ON floor...] [EXTERNAL lib...]): sw_NAME from every .cpp of this folder.
function(sw_floor name)
  cmake_parse_arguments(F "" "" "ON;EXTERNAL" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  set(below)
  foreach(f IN LISTS F_ON)
    list(APPEND below sw_${f})
  endforeach()
  add_library(sw_${name} STATIC ${srcs})
  target_include_directories(sw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(sw_${name} PUBLIC ${below} ${F_EXTERNAL})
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
