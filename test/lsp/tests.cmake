# zivorev-lsp, driven through pipes with JSON-RPC sessions; the language guide's table of
# built-ins against the server's.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND TARGET zivorev-lsp)
  set(sanitizedFlag)
  if(ZIVOREV_SANITIZE)
    set(sanitizedFlag --sanitized)
  endif()
  add_test(NAME lsp/sessions
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/lsp_test.py
                   $<TARGET_FILE:zivorev-lsp> ${sanitizedFlag})
  set_tests_properties(lsp/sessions PROPERTIES TIMEOUT 300)
  add_test(NAME docs/builtins
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/builtins_test.py
                   $<TARGET_FILE:zivorev-lsp> ${PROJECT_SOURCE_DIR}/docs/language.md)
  set_tests_properties(docs/builtins PROPERTIES TIMEOUT 120)
endif()

# The VS Code extension's manifest and client configuration, and the server started as the client
# starts it.
find_program(ZIVOREV_NODE node)
if(ZIVOREV_NODE AND TARGET zivorev-lsp)
  add_test(NAME editors/vscode-client
           COMMAND ${ZIVOREV_NODE} ${PROJECT_SOURCE_DIR}/editors/vscode/test/client.test.js
                   $<TARGET_FILE:zivorev-lsp>)
  set_tests_properties(editors/vscode-client PROPERTIES TIMEOUT 60)
endif()

if(TARGET zivorev-lsp)
  add_executable(zivorev-lsp-unit-tests ${CMAKE_CURRENT_LIST_DIR}/BuiltinDocsTest.cpp
                 ${PROJECT_SOURCE_DIR}/src/tools/lsp/BuiltinDocs.cpp)
  target_include_directories(zivorev-lsp-unit-tests PRIVATE ${PROJECT_SOURCE_DIR}/src/tools)
  target_link_libraries(zivorev-lsp-unit-tests PRIVATE zivorev_core GTest::gtest GTest::gtest_main)
  gtest_discover_tests(zivorev-lsp-unit-tests TEST_PREFIX "lsp/unit/" PROPERTIES TIMEOUT 60)
endif()
