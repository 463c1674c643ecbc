# Lists the tests of a build tree as ctest sees them and fails, naming each,
# when one has no TIMEOUT of its own: a test without it could hold the suite
# for ever wherever ctest runs without a default limit.
#   cmake -DCTEST=/usr/bin/ctest -DBUILD_DIR=... -P CheckTimeLimits.cmake
#
# The listing is read in slices of a few dozen tests: every string(JSON)
# call parses the whole text it is given, so reading each test out of one
# listing of the whole suite takes time that grows with the square of the
# suite (13 s for 1162 tests).
execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} --show-only
                OUTPUT_VARIABLE summary RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT summary MATCHES "Total Tests: ([0-9]+)")
  message(FATAL_ERROR "ctest --show-only in ${BUILD_DIR} failed: ${status}")
endif()
set(total ${CMAKE_MATCH_1})
if(total EQUAL 0)
  message(FATAL_ERROR "ctest lists no test in ${BUILD_DIR}")
endif()

set(slice 48)
set(without "")
set(seen 0)
foreach(first RANGE 1 ${total} ${slice})
  math(EXPR end "${first} + ${slice} - 1")
  execute_process(COMMAND ${CTEST} --test-dir ${BUILD_DIR} --show-only=json-v1 -I ${first},${end}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest --show-only=json-v1 -I ${first},${end} in ${BUILD_DIR} failed: ${status}")
  endif()
  string(JSON count LENGTH "${listing}" tests)
  if(count EQUAL 0)
    continue()
  endif()
  math(EXPR seen "${seen} + ${count}")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON test GET "${listing}" tests ${index})
    string(JSON name GET "${test}" name)
    set(limit "")
    string(JSON properties ERROR_VARIABLE no_properties GET "${test}" properties)
    if(NOT no_properties)
      string(JSON property_count LENGTH "${properties}")
      if(property_count GREATER 0)
        math(EXPR last_property "${property_count} - 1")
        foreach(p RANGE ${last_property})
          string(JSON property_name GET "${properties}" ${p} name)
          if(property_name STREQUAL "TIMEOUT")
            string(JSON limit GET "${properties}" ${p} value)
          endif()
        endforeach()
      endif()
    endif()
    if(limit STREQUAL "" OR limit LESS_EQUAL 0)
      string(APPEND without "  ${name}\n")
    endif()
  endforeach()
endforeach()
# Every test was looked at, none twice.
if(NOT seen EQUAL total)
  message(FATAL_ERROR "the slices of the listing held ${seen} tests, ctest lists ${total}")
endif()
if(NOT without STREQUAL "")
  message(FATAL_ERROR "tests without a TIMEOUT of their own:\n${without}")
endif()
