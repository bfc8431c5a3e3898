# The error report's lines after the message: place, source line, caret, hint, colour; the
# checker's findings of the same errors.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME report/details
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/report_test.py
                   $<TARGET_FILE:zivorev> $<TARGET_FILE:zivorev-check>)
  set_tests_properties(report/details PROPERTIES TIMEOUT 120)
endif()
