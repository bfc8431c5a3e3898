# Depth, nesting and resource limits of the interpreter, beyond what the script cases under
# scripts/limits/ can hold: generated deep-nesting cases, and shell drivers for closed pipes,
# endless input files and memory use.
set(ZIVOREV_LIMITS_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ZIVOREV_LIMITS_OUT ${CMAKE_CURRENT_BINARY_DIR}/limits)

# These raise their error deep down the stack (an `if` level is two tree levels, so the nested ifs
# reach the tree limit halfway down). AddressSanitizer then prints a warning about the deep stack
# ahead of the interpreter's message, and the deepest cost it gigabytes of memory per run, so
# they run only without sanitizers.
set(ZIVOREV_DEEP_ERROR_CASES ifs_100500 parentheses_2000000 blocks_2000000
                             recursion_in_deep_expression builtin_calls_in_recursion
                             chain_error_at_parser_limit redefinition_at_parser_limit)

foreach(case
    parentheses_10000 additions_10000 negations_10000 or_chain_10000 calls_10000 blocks_10000
    ifs_10000 whiles_10000 fors_10000 else_if_10000 function_body_10000 include_10000
    include_depth_201
    additions_1000000 negations_100500 calls_100500 blocks_100500 else_if_100500
    ${ZIVOREV_DEEP_ERROR_CASES})
  add_test(NAME limits/${case}
           COMMAND ${CMAKE_COMMAND} -DCASE=${case} -DOUT=${ZIVOREV_LIMITS_OUT}
                   -DRUNNER=$<TARGET_FILE:vok-test-runner> -DZIVOREV=$<TARGET_FILE:zivorev>
                   -P ${ZIVOREV_LIMITS_DIR}/generated-case.cmake)
endforeach()

if(ZIVOREV_SANITIZE)
  foreach(case IN LISTS ZIVOREV_DEEP_ERROR_CASES)
    set_tests_properties(limits/${case} PROPERTIES DISABLED TRUE)
  endforeach()
  # Endless recursions, which fill the whole stack before their error.
  file(GLOB overflowCases CONFIGURE_DEPENDS ${ZIVOREV_SCRIPTS_DIR}/limits/stack_overflow/*.vok)
  foreach(case IN LISTS overflowCases)
    get_filename_component(name ${case} NAME_WE)
    set_tests_properties(script/limits/stack_overflow/${name} PROPERTIES DISABLED TRUE)
  endforeach()
endif()

# Drivers for what a script case cannot set up: a reader that goes away, a file that never
# ends, and a limit on the address space.
add_test(NAME limits/closed_pipe COMMAND bash ${ZIVOREV_LIMITS_DIR}/closed-pipe.sh
                                         $<TARGET_FILE:zivorev>)
add_test(NAME limits/endless_file COMMAND bash ${ZIVOREV_LIMITS_DIR}/endless-file.sh
                                          $<TARGET_FILE:zivorev>)
# Output that fails (a full device) and non-blocking standard streams.
add_test(NAME limits/streams COMMAND ${Python3_EXECUTABLE} ${ZIVOREV_LIMITS_DIR}/streams.py
                                     $<TARGET_FILE:zivorev>)
set_tests_properties(limits/streams PROPERTIES TIMEOUT 120)
if(ZIVOREV_SANITIZE)
  set(sanitized 1)
else()
  set(sanitized 0)
endif()
# Stack overflow under limits on the address space, from the least the interpreter runs under.
add_test(NAME limits/address_space COMMAND bash ${ZIVOREV_LIMITS_DIR}/address-space.sh
                                           $<TARGET_FILE:zivorev> ${sanitized})
# The bound on reads, under a preloaded library that makes the machine's memory small.
add_library(zivorev-small-memory MODULE ${ZIVOREV_LIMITS_DIR}/SmallMemory.cpp)
target_link_libraries(zivorev-small-memory PRIVATE ${CMAKE_DL_LIBS})
# Loaded into instrumented and plain programs alike, so never instrumented itself.
target_compile_options(zivorev-small-memory PRIVATE -fno-sanitize=all)
target_link_options(zivorev-small-memory PRIVATE -fno-sanitize=all)
add_test(NAME limits/read_bound
         COMMAND bash ${ZIVOREV_LIMITS_DIR}/read-bound.sh $<TARGET_FILE:zivorev>
                 $<TARGET_FILE:zivorev-small-memory> ${sanitized})
# Each of its runs holds a few hundred MiB.
set_tests_properties(limits/read_bound PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
# How much endless reads hold on their way to that bound.
add_test(NAME limits/read_peak
         COMMAND ${Python3_EXECUTABLE} ${ZIVOREV_LIMITS_DIR}/read-peak.py $<TARGET_FILE:zivorev>
                 $<TARGET_FILE:zivorev-small-memory> ${sanitized})
set_tests_properties(limits/read_peak PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
add_test(NAME limits/memory COMMAND bash ${ZIVOREV_LIMITS_DIR}/memory.sh $<TARGET_FILE:zivorev>
                                    ${ZIVOREV_SCRIPTS_DIR}/limits ${sanitized})
# Scripts under limits on the address space: a little above what they need, and running out of
# memory in their first statement.
add_test(NAME limits/caps COMMAND ${Python3_EXECUTABLE} ${ZIVOREV_LIMITS_DIR}/caps.py
                                  $<TARGET_FILE:zivorev> ${sanitized})
set_tests_properties(limits/caps PROPERTIES TIMEOUT 300)
# Error reports of lines of megabytes.
add_test(NAME limits/long_lines COMMAND ${Python3_EXECUTABLE} ${ZIVOREV_LIMITS_DIR}/long-lines.py
                                        $<TARGET_FILE:zivorev>)
# A long script read in pieces runs and reports as if read whole.
add_test(NAME limits/pieces COMMAND ${Python3_EXECUTABLE} ${ZIVOREV_LIMITS_DIR}/pieces.py
                                    $<TARGET_FILE:zivorev>)
