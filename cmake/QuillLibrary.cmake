# quill_library(<target> <folder> DEPS <libs...>)
# One library per folder of the layout, made of every .cpp under it. A folder
# without sources yet becomes an interface target, so the chain of dependencies
# stays the same while subsystems land one after another.
function(quill_library target folder)
  cmake_parse_arguments(QL "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${QL_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${QL_DEPS})
  endif()
endfunction()

# quill_test_suite(<subsystem folder> <libs...>)
# Every .cpp in tests/<folder>/ makes one GoogleTest executable for that subsystem.
function(quill_test_suite folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  set(target test_${name})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE quill_testsupport ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  if(QUILL_PCH)
    # GoogleTest and the standard headers, compiled once for every suite.
    target_precompile_headers(${target} REUSE_FROM quill_testpch)
  endif()
  gtest_discover_tests(${target}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QUILL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
