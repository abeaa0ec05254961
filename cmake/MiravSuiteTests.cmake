# Run by ctest when it starts (a test include file written by
# mirav_test_suites): lists a test program's tests and adds one ctest test per
# test suite, which runs that suite's tests in one process. The list is made
# again whenever the program is newer than it.
#
# Set by the include file: MIRAV_SUITES_PROGRAM, MIRAV_SUITES_FILTER (the gtest
# filter of the tests taken), MIRAV_SUITES_EACH (TRUE: one ctest test per
# test instead), MIRAV_SUITES_OUT (the list of tests written here),
# MIRAV_SUITES_DIR (the working folder) and MIRAV_SUITES_PROPERTIES (the
# tests' properties, as they stand in set_tests_properties).

get_filename_component(_program_name "${MIRAV_SUITES_PROGRAM}" NAME)
if(NOT EXISTS "${MIRAV_SUITES_PROGRAM}")
  # A program not built yet is a failing test, not a missing one.
  add_test("${_program_name}_NOT_BUILT" "${_program_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${MIRAV_SUITES_OUT}" OR "${MIRAV_SUITES_PROGRAM}" IS_NEWER_THAN "${MIRAV_SUITES_OUT}")
  execute_process(COMMAND "${MIRAV_SUITES_PROGRAM}" --gtest_list_tests "--gtest_filter=${MIRAV_SUITES_FILTER}"
                  WORKING_DIRECTORY "${MIRAV_SUITES_DIR}"
                  OUTPUT_VARIABLE _listing ERROR_VARIABLE _errors RESULT_VARIABLE _status TIMEOUT 300)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${_program_name} --gtest_list_tests failed (${_status}):\n${_listing}\n${_errors}")
  endif()
  # Parameterised tests carry their parameter after a '#'; test names hold
  # no ';' and no space.
  string(REGEX REPLACE "  #[^\n]*" "" _listing "${_listing}")
  string(REPLACE ";" "" _listing "${_listing}")
  string(REPLACE "\n" ";" _lines "${_listing}")
  set(_suites)
  set(_suite "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^([^ ]+)\\.$")
      set(_suite "${CMAKE_MATCH_1}")
      list(APPEND _suites "${_suite}")
      set(_tests_${_suite})
    elseif(_line MATCHES "^  +([^ ]+)$" AND NOT _suite STREQUAL "")
      list(APPEND "_tests_${_suite}" "${_suite}.${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(_script "")
  macro(_mirav_add_test _name _filter)
    string(APPEND _script
           "add_test([==[${_name}]==] [==[${MIRAV_SUITES_PROGRAM}]==] [==[--gtest_filter=${_filter}]==])\n"
           "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${MIRAV_SUITES_DIR}]==] "
           "${MIRAV_SUITES_PROPERTIES})\n")
  endmacro()
  foreach(_suite IN LISTS _suites)
    if(MIRAV_SUITES_EACH)
      foreach(_test IN LISTS "_tests_${_suite}")
        # gtest runs no disabled test unless asked to.
        if(NOT _test MATCHES "(^|[./])DISABLED_")
          _mirav_add_test("${_test}" "${_test}")
        endif()
      endforeach()
    elseif(MIRAV_SUITES_FILTER STREQUAL "*")
      _mirav_add_test("${_suite}" "${_suite}.*")
    else()
      # Only the tests of this filter: the suite's other tests are another
      # list's.
      string(REPLACE ";" ":" _filter "${_tests_${_suite}}")
      _mirav_add_test("${_suite}" "${_filter}")
    endif()
  endforeach()
  file(WRITE "${MIRAV_SUITES_OUT}" "${_script}")
endif()
include("${MIRAV_SUITES_OUT}")
