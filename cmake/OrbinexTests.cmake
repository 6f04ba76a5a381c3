# The test code (not the board it tests) is compiled at -Og where the build
# type optimises: most of the build's time went into optimising the test
# binaries' GoogleTest expansions, which buys nothing when they run, and -Og
# keeps them as easy to debug as the board.
set(ORBINEX_TEST_CODE_OPTIONS $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)

# GoogleTest and the standard headers the tests use are compiled once, into a
# precompiled header every test binary reuses (built with the same options).
add_library(orbinex_test_headers OBJECT ${CMAKE_SOURCE_DIR}/tests/test_headers.cpp)
target_compile_options(orbinex_test_headers PRIVATE ${ORBINEX_TEST_CODE_OPTIONS})
target_link_libraries(orbinex_test_headers PRIVATE orbinex_board GTest::gtest GTest::gmock)
target_precompile_headers(orbinex_test_headers PRIVATE <gtest/gtest.h> <array> <chrono> <filesystem>
                          <fstream> <functional> <memory> <string> <string_view> <thread> <vector>)

# orbinex_test(NAME [SERIAL] source...): one GoogleTest binary linked with the
# board and the call-script harness, registered with CTest. SERIAL tests (label
# "serial") run the built program against real time and mostly wait on it:
# tools/test.sh runs them after the rest of the suite, two at a time, so that a
# machine loaded with the rest of the suite does not make them wait.
function(orbinex_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${name} PRIVATE ${ORBINEX_TEST_CODE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM orbinex_test_headers)
  target_link_libraries(${name} PRIVATE orbinex_board orbinex_harness GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS serial)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
