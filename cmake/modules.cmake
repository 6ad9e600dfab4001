# One static library per subsystem folder of src/ (sw_core, sw_world, ...).
# The subsystems call each other freely, so programs link them through
# sw_all, one link group that the linker rescans.
set(SW_MODULES core ui render world game net sound)

# sw_module(NAME [EXCLUDE file...]): sw_NAME from every .cpp of this folder.
function(sw_module name)
  cmake_parse_arguments(M "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(x IN LISTS M_EXCLUDE)
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  add_library(sw_${name} STATIC ${srcs})
  target_include_directories(sw_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sw_${name} PUBLIC sw_external)
endfunction()

# sw_link_all(TARGET): links every subsystem library that exists.
function(sw_link_all target)
  set(libs)
  foreach(m IN LISTS SW_MODULES)
    if(TARGET sw_${m})
      list(APPEND libs sw_${m})
    endif()
  endforeach()
  list(JOIN libs "," joined)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>" sw_external)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# sw_tests(NAME [LABELS l...]): test_NAME from every *_test.cpp of this folder.
function(sw_tests name)
  cmake_parse_arguments(T "" "" "LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  sw_link_all(test_${name})
  target_link_libraries(test_${name} PRIVATE GTest::gtest GTest::gtest_main)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(test_${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS "${T_LABELS}"
    DISCOVERY_TIMEOUT 60)
endfunction()
