# The examples of the language guide and of the limits page, the checker that runs them, and the
# installed and packaged layout.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(sanitizedFlag)
  if(ZIVOREV_SANITIZE)
    set(sanitizedFlag --sanitized)
  endif()
  add_test(NAME docs/language
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_examples.py
                   --zivorev $<TARGET_FILE:zivorev> ${sanitizedFlag}
                   ${PROJECT_SOURCE_DIR}/docs/language.md)
  add_test(NAME docs/limits
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_examples.py
                   --zivorev $<TARGET_FILE:zivorev> ${sanitizedFlag}
                   ${PROJECT_SOURCE_DIR}/docs/limits.md)
  add_test(NAME docs/checker
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/checker_test.py
                   $<TARGET_FILE:zivorev>)
  set_tests_properties(docs/language docs/limits docs/checker PROPERTIES TIMEOUT 300)
else()
  message(WARNING "python3 not found: the language guide's examples are not checked")
endif()

add_test(NAME package/deb
         COMMAND bash ${PROJECT_SOURCE_DIR}/test/package/package_test.sh
                 ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:zivorev>)
set_tests_properties(package/deb PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
