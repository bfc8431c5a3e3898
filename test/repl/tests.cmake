# zivorev-repl, through a pipe and through a pseudo-terminal.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(mode IN ITEMS pipe terminal)
    add_test(NAME repl/${mode}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/repl_test.py
                     $<TARGET_FILE:zivorev-repl> ${mode})
    set_tests_properties(repl/${mode} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
