# Network tests: httpGet's process handling (GoogleTest) and the drivers that run zivorev against
# real HTTP servers on 127.0.0.1 through the real curl. Included from test/CMakeLists.txt.
find_package(GTest REQUIRED)
include(GoogleTest)
add_executable(zivorev-network-tests ${CMAKE_CURRENT_LIST_DIR}/NetworkTest.cpp)
target_link_libraries(zivorev-network-tests PRIVATE zivorev_core GTest::gtest GTest::gtest_main)
gtest_discover_tests(zivorev-network-tests TEST_PREFIX "network/" PROPERTIES TIMEOUT 120)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(group fetch echo_bot)
    add_test(NAME network/live-${group}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/live_server_test.py
                     --zivorev $<TARGET_FILE:zivorev> --examples ${PROJECT_SOURCE_DIR}/examples
                     ${group})
    set_tests_properties(network/live-${group} PROPERTIES TIMEOUT 120)
endforeach()
