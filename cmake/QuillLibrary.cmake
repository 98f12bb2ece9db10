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
  # The suites' own compile options (QUILL_TEST_SUITE_OPTIONS, tests/CMakeLists.txt).
  target_compile_options(${target} PRIVATE ${QUILL_TEST_SUITE_OPTIONS})
  if(QUILL_PCH)
    # GoogleTest and the standard headers, compiled once for every suite.
    target_precompile_headers(${target} REUSE_FROM quill_testpch)
  endif()
  # One CTest test per GoogleTest suite (cmake/QuillTestSuites.cmake), listed
  # when the executable is linked. A configuration that does not build the
  # executable gets a placeholder named <target>_NOT_BUILT instead.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND}
      -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
      -D CTEST_FILE=${suites_file}
      -D WORKING_DIRECTORY=${CMAKE_SOURCE_DIR}
      -D SOURCE_DIR=${CMAKE_SOURCE_DIR}
      -P ${CMAKE_SOURCE_DIR}/cmake/QuillTestSuites.cmake
    BYPRODUCTS ${suites_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS [==[${suites_file}]==])\n"
    "  include([==[${suites_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
