# zivorev-check: every .vok file under check/cases/ is one case, run by vok-test-runner against
# the checker (files below fixtures/ are helpers); check_tool_test.py holds the checks that span
# many scripts.
set(ZIVOREV_CHECK_CASES_DIR ${CMAKE_CURRENT_LIST_DIR}/cases)
file(GLOB ZIVOREV_CHECK_CASES CONFIGURE_DEPENDS ${ZIVOREV_CHECK_CASES_DIR}/*.vok)
list(SORT ZIVOREV_CHECK_CASES)
foreach(case IN LISTS ZIVOREV_CHECK_CASES)
  get_filename_component(name ${case} NAME_WE)
  add_test(NAME check/${name}
           COMMAND vok-test-runner --zivorev $<TARGET_FILE:zivorev-check> ${case})
endforeach()

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME check/tool
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_tool_test.py
                   $<TARGET_FILE:zivorev-check> ${PROJECT_SOURCE_DIR} $<TARGET_FILE:zivorev>)
  set_tests_properties(check/tool PROPERTIES TIMEOUT 300)
endif()

# The Vim compiler file and the VS Code problem matcher, against the checker's real output.
add_test(NAME editors/check
         COMMAND bash ${PROJECT_SOURCE_DIR}/editors/test-check.sh $<TARGET_FILE:zivorev-check>)
set_tests_properties(editors/check PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

add_test(NAME docs/tool-man-pages
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/lint_man.sh
                 ${PROJECT_SOURCE_DIR}/docs/zivorev-check.1 ${PROJECT_SOURCE_DIR}/docs/zivorev-repl.1
                 ${PROJECT_SOURCE_DIR}/docs/zivorev-lsp.1)
set_tests_properties(docs/tool-man-pages PROPERTIES SKIP_RETURN_CODE 77)

# Files that never end, includes of pipes and devices, limits on the address space, big scripts.
if(ZIVOREV_SANITIZE)
  set(sanitized 1)
else()
  set(sanitized 0)
endif()
add_test(NAME check/limits
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/limits.sh $<TARGET_FILE:zivorev-check>
                 $<TARGET_FILE:zivorev-small-memory> ${sanitized})
# Each of its runs holds a few hundred MiB.
set_tests_properties(check/limits PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
