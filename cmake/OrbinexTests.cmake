# orbinex_test(NAME [SERIAL] source...): one GoogleTest binary linked with the
# board and the call-script harness, registered with CTest. SERIAL tests run
# alone: they run the built program against real time, and a machine loaded
# with the rest of the suite should not make them wait.
function(orbinex_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE orbinex_board orbinex_harness GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_SERIAL)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
