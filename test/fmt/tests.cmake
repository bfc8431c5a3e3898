# zivorev-fmt: its promises on every script of the repository (fmt-properties), its command line
# (fmt_tool_test.py), the suite's script cases run formatted (same_run.py through vok-test-runner),
# and its manual page.
add_executable(fmt-properties ${CMAKE_CURRENT_LIST_DIR}/FormatProperties.cpp)
target_link_libraries(fmt-properties PRIVATE zivorev_fmt)
add_test(NAME fmt/properties
         COMMAND fmt-properties ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/docs/language.md
                 ${PROJECT_SOURCE_DIR}/docs/limits.md ${PROJECT_SOURCE_DIR}/docs/checks.md
                 ${PROJECT_SOURCE_DIR}/docs/formatter.md)
set_tests_properties(fmt/properties PROPERTIES TIMEOUT 300)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(sanitizedFlag)
  if(ZIVOREV_SANITIZE)
    set(sanitizedFlag --sanitized)
  endif()
  add_test(NAME fmt/tool
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/fmt_tool_test.py
                   $<TARGET_FILE:zivorev-fmt> $<TARGET_FILE:zivorev-check>)
  add_test(NAME fmt/scripts-formatted
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/same_run.py
                   --fmt $<TARGET_FILE:zivorev-fmt> --zivorev $<TARGET_FILE:zivorev>
                   --runner $<TARGET_FILE:vok-test-runner> ${sanitizedFlag} ${PROJECT_SOURCE_DIR})
  set_tests_properties(fmt/tool fmt/scripts-formatted PROPERTIES TIMEOUT 600)
endif()

add_test(NAME docs/fmt-man-page
         COMMAND bash ${PROJECT_SOURCE_DIR}/test/check/lint_man.sh
                 ${PROJECT_SOURCE_DIR}/docs/zivorev-fmt.1)
set_tests_properties(docs/fmt-man-page PROPERTIES SKIP_RETURN_CODE 77)
