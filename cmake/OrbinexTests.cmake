# orbinex_test(NAME source...): one GoogleTest binary linked with the board
# and the call-script harness, registered with CTest.
function(orbinex_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE orbinex_board orbinex_harness GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
