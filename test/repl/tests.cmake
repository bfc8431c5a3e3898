# zivorev-repl, through a pipe and through a pseudo-terminal (Ctrl-C and Ctrl-D, completion and
# history, a script to start from), and held to the interpreter's bounds on what it reads.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(mode IN ITEMS pipe terminal interrupt interrupt-slowed completion start)
    add_test(NAME repl/${mode}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/repl_test.py
                     $<TARGET_FILE:zivorev-repl> ${mode})
    set_tests_properties(repl/${mode} PROPERTIES TIMEOUT 300)
  endforeach()
  if(ZIVOREV_SANITIZE)
    set(sanitized 1)
  else()
    set(sanitized 0)
  endif()
  add_test(NAME repl/limits
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/repl_limits.py
                   $<TARGET_FILE:zivorev-repl> $<TARGET_FILE:zivorev-small-memory> ${sanitized})
  # Its runs on the small machine each hold a few hundred MiB.
  set_tests_properties(repl/limits PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
endif()
# A session past the largest line number: a minute of input in a Release build, far longer in
# unoptimised or instrumented code, so only Release builds run it.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT ZIVOREV_SANITIZE)
  add_test(NAME repl/line_count
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/line-count.sh $<TARGET_FILE:zivorev-repl>)
  set_tests_properties(repl/line_count PROPERTIES TIMEOUT 600)
endif()
