# Network tests: httpGet's process handling (GoogleTest) and the drivers that run zivorev against
# real HTTP servers on 127.0.0.1 through the real curl. Included from test/CMakeLists.txt.
find_package(GTest REQUIRED)
add_executable(network_unit_tests ${CMAKE_CURRENT_LIST_DIR}/NetworkTest.cpp)
target_link_libraries(network_unit_tests PRIVATE zivorev_core GTest::gtest_main)
add_test(NAME network.unit COMMAND network_unit_tests)
set_tests_properties(network.unit PROPERTIES TIMEOUT 300)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
foreach(group fetch echo_bot)
    add_test(NAME network.live.${group}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/live_server_test.py
                     --zivorev $<TARGET_FILE:zivorev> --examples ${PROJECT_SOURCE_DIR}/examples
                     ${group})
    set_tests_properties(network.live.${group} PROPERTIES TIMEOUT 300)
endforeach()
