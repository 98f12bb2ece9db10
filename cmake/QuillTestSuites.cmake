# Run after a test executable is linked (cmake -P): lists its tests and writes
# a CTest file with one test per GoogleTest suite, which runs that suite's
# tests in one process. A process per test spent most of a short test's time
# starting up (half a second under the sanitizers); a process per suite keeps
# the suites running in parallel and a failure still names its suite.
#
# Variables: TEST_EXECUTABLE, CTEST_FILE, WORKING_DIRECTORY, SOURCE_DIR.
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 60
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}${listing_errors}")
endif()

# A suite line starts in the first column and ends in "." (a typed or
# parameterised suite carries a "# TypeParam = ..." comment after it); its
# tests follow, indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)" AND NOT suite STREQUAL "")
    # A suite whose every test is disabled gets no entry.
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND suites "${suite}")
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(script "")
foreach(suite IN LISTS suites)
  string(APPEND script
    "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " ENVIRONMENT [==[QUILL_SOURCE_DIR=${SOURCE_DIR}]==])\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
