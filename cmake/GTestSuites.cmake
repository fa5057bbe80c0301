# Included by CTest (a test include file of the test directory): registers one
# CTest test per GoogleTest suite of a test program, run in one process with a
# filter on the suite. A sanitised test program takes most of a second to
# start, so starting it once per suite instead of once per test saves most of
# the unit tests' time. The list is read from the program when it is newer
# than the list kept beside it.
#
# Expects DC_SUITES_EXE, DC_SUITES_LIST (where the list is kept), DC_SUITES_ENV
# and DC_SUITES_LABELS to be set by the including file.

if(NOT EXISTS "${DC_SUITES_EXE}")
  add_test("${DC_SUITES_NAME}_NOT_BUILT" "${DC_SUITES_NAME}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${DC_SUITES_LIST}" OR "${DC_SUITES_EXE}" IS_NEWER_THAN "${DC_SUITES_LIST}")
  execute_process(COMMAND "${DC_SUITES_EXE}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(WARNING "${DC_SUITES_EXE} --gtest_list_tests failed (${rc})")
    add_test("${DC_SUITES_NAME}_NOT_LISTED" "${DC_SUITES_EXE}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    # Suite lines start in the first column and end in a dot, before an
    # optional "# TypeParam = ..." comment; test lines are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${DC_SUITES_LIST}" "set(DC_SUITES \"${suites}\")\n")
endif()

include("${DC_SUITES_LIST}")
foreach(suite IN LISTS DC_SUITES)
  add_test("${suite}.*" "${DC_SUITES_EXE}" "--gtest_filter=${suite}.*")
  set_tests_properties("${suite}.*" PROPERTIES ENVIRONMENT "${DC_SUITES_ENV}" LABELS "${DC_SUITES_LABELS}")
endforeach()
