# Writes one script case that nests or chains a construct thousands of levels deep, then runs it
# with vok-test-runner like any case under test/scripts/. The cases are generated because they are
# too big to keep in the repository:
#
#   cmake -DCASE=<name> -DOUT=<folder> -DRUNNER=<vok-test-runner> -DZIVOREV=<zivorev> \
#         -P generated-case.cmake
#
# The expectations stand at the end of each case, so that its code starts on line 1. Nesting
# 10,000 deep must parse, run and be destroyed; nesting far beyond the interpreter's limits must
# end with its error, not a crash.
cmake_minimum_required(VERSION 3.20)

foreach(required CASE OUT RUNNER ZIVOREV)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "generated-case.cmake: -D${required}=... is missing")
  endif()
endforeach()

# `open` repeated `count` times, then `middle`, then `close` repeated `count` times.
function(nest out open middle close count)
  string(REPEAT "${open}" ${count} opening)
  string(REPEAT "${close}" ${count} closing)
  set(${out} "${opening}${middle}${closing}" PARENT_SCOPE)
endfunction()

# Sets `out` to `open` repeated nearly as often as the parser accepts, to within a percent: how
# often that is depends on the build. A probe script is `prefix`, `open` repeated, `suffix`, and
# the parser accepted it when its error matches `acceptedError` rather than being too deep.
function(deepest_accepted prefix open suffix acceptedError out)
  file(MAKE_DIRECTORY "${OUT}")
  set(probe "${OUT}/${CASE}.probe.vok")
  set(accepted 10000) # the 10,000 cases show that this many are accepted
  set(refused 10000)
  set(searching TRUE)
  while(TRUE)
    if(searching)
      math(EXPR count "${refused} * 2")
    else()
      math(EXPR gap "${refused} - ${accepted}")
      math(EXPR precision "${accepted} / 100")
      if(gap LESS_EQUAL precision)
        break()
      endif()
      math(EXPR count "(${accepted} + ${refused}) / 2")
    endif()
    string(REPEAT "${open}" ${count} repeated)
    file(WRITE "${probe}" "${prefix}${repeated}${suffix}\n")
    execute_process(COMMAND "${ZIVOREV}" "${probe}" OUTPUT_QUIET ERROR_VARIABLE stderr)
    if(stderr MATCHES "${acceptedError}")
      set(accepted ${count})
      if(searching)
        set(refused ${count})
      endif()
    elseif(stderr MATCHES "Parser Error: Nesting too deep")
      set(refused ${count})
      set(searching FALSE)
    else()
      message(FATAL_ERROR "probe with ${count} times '${open}': ${stderr}")
    endif()
  endwhile()
  file(REMOVE "${probe}")
  message(STATUS "the parser accepts at least ${accepted} times '${open}'")
  string(REPEAT "${open}" ${accepted} repeated)
  set(${out} "${repeated}" PARENT_SCOPE)
endfunction()

set(tooDeep "// expect-stderr: Parser Error: Nesting too deep at line 1\n")
set(extraFiles "")

if(CASE STREQUAL "parentheses_10000")
  nest(e "(" "7" ")" 10000)
  string(CONCAT text "int x = ${e};\nprint(x);\n// expect: 7\n")
elseif(CASE STREQUAL "additions_10000")
  string(REPEAT " + 1" 10000 chain)
  string(CONCAT text "int x = 0${chain};\nprint(x);\n// expect: 10000\n")
elseif(CASE STREQUAL "negations_10000")
  string(REPEAT "-" 10000 minus)
  string(CONCAT text "int x = ${minus}5;\nint y = -${minus}5;\nprint(x);\nprint(y);\n"
           "// expect: 5\n// expect: -5\n")
elseif(CASE STREQUAL "or_chain_10000")
  string(REPEAT "false || " 10000 chain)
  string(CONCAT text "if (${chain}true) { print(\"yes\"); }\n"
           "if (${chain}false) { print(\"no\"); } else { print(\"else\"); }\n"
           "// expect: yes\n// expect: else\n")
elseif(CASE STREQUAL "calls_10000")
  nest(e "id(" "3" ")" 10000)
  string(CONCAT text "int id(int v) { return v; }\nint x = ${e};\nprint(x);\n// expect: 3\n")
elseif(CASE STREQUAL "blocks_10000")
  nest(b "{" "print(\"deep\");" "}" 10000)
  string(CONCAT text "${b}\nprint(\"after\");\n// expect: deep\n// expect: after\n")
elseif(CASE STREQUAL "ifs_10000")
  nest(b "if (true) { " "print(\"deep\");" " }" 10000)
  string(CONCAT text "${b}\n// expect: deep\n")
elseif(CASE STREQUAL "whiles_10000")
  nest(b "while (i < 1) { " "i = 1; print(\"deep\");" " }" 10000)
  string(CONCAT text "int i = 0;\n${b}\nprint(i);\n// expect: deep\n// expect: 1\n")
elseif(CASE STREQUAL "fors_10000")
  # Every level shares one i: the innermost pass leaves it at 1, which ends each outer loop.
  nest(b "for (int i = 0; i < 1; i++) { " "print(\"deep\");" " }" 10000)
  string(CONCAT text "${b}\nprint(i);\n// expect: deep\n// expect: 10000\n")
elseif(CASE STREQUAL "else_if_10000")
  set(chain "")
  foreach(i RANGE 1 9999)
    string(APPEND chain " else if (x == ${i}) { print(${i}); }")
  endforeach()
  string(CONCAT text "int x = 9999;\nif (x == 0) { print(0); }${chain}\nx = 0;\n"
           "if (x == 0) { print(0); }${chain}\nprint(\"end\");\n"
           "// expect: 9999\n// expect: 0\n// expect: end\n")
elseif(CASE STREQUAL "function_body_10000")
  nest(b "{ if (n > 0) " "{ return n + 1; }" " }" 10000)
  string(CONCAT text "int f(int n) ${b}\nprint(f(41));\nprint(f(0));\nprint(f(1));\n"
           "// expect: 42\n// expect: \n// expect: 2\n")
elseif(CASE STREQUAL "include_10000")
  # An included file keeps only declarations, blocks and returns, so those carry the depth.
  nest(b "{" "return 5;" "}" 10000)
  nest(e "(" "6" ")" 10000)
  set(extraFiles "include_10000.lib.vok")
  set(extraText "int five() ${b}\nint six = ${e};\n")
  string(CONCAT text "include(\"include_10000.lib.vok\");\nprint(five());\nprint(six);\n"
           "// expect: 5\n// expect: 6\n")
elseif(CASE STREQUAL "include_depth_201")
  # A chain of distinct files, each including the next, so no file includes itself: the chain
  # stops at its 200th link.
  foreach(i RANGE 1 201)
    math(EXPR next "${i} + 1")
    file(WRITE "${OUT}/include_depth/d${i}.vok" "include(\"d${next}.vok\");\n")
  endforeach()
  string(CONCAT text "include(\"include_depth/d1.vok\");\n"
         "// expect-stderr: Include Error: Include depth limit exceeded at 'd201.vok'.\n"
         "// expect-where:   at ./include_depth/d200.vok:1:1\n")

# Beyond the limits. A tree is refused as soon as it grows too deep; these nest only a little
# deeper than that limit, so the error is raised while the parser is still shallow, and the
# unfinished trees are destroyed from there.
elseif(CASE STREQUAL "additions_1000000")
  string(REPEAT " + 1" 1000000 chain)
  string(CONCAT text "int x = 0${chain};\nprint(x);\n${tooDeep}")
elseif(CASE STREQUAL "negations_100500")
  string(REPEAT "-" 100500 minus)
  string(CONCAT text "int x = ${minus}5;\n${tooDeep}")
elseif(CASE STREQUAL "calls_100500")
  nest(e "id(" "3" ")" 100500)
  string(CONCAT text "int id(int v) { return v; }\nint x = ${e};\n"
         "// expect-stderr: Parser Error: Nesting too deep at line 2\n")
elseif(CASE STREQUAL "blocks_100500")
  nest(b "{" "print(1);" "}" 100500)
  string(CONCAT text "${b}\n${tooDeep}")
elseif(CASE STREQUAL "ifs_100500")
  # Each level is an `if` and its block, so this one reaches the limit halfway down.
  nest(b "if (true) { " "print(1);" " }" 100500)
  string(CONCAT text "${b}\n${tooDeep}")
elseif(CASE STREQUAL "else_if_100500")
  string(REPEAT " else if (false) { }" 100500 chain)
  string(CONCAT text "if (false) { }${chain} else { print(1); } print(2);\n${tooDeep}")

# Far beyond: the parser runs into the end of its stack before any tree gets too deep.
elseif(CASE STREQUAL "parentheses_2000000")
  string(REPEAT "(" 2000000 opening)
  string(CONCAT text "int x = ${opening}1;\n${tooDeep}")
elseif(CASE STREQUAL "blocks_2000000")
  string(REPEAT "{" 2000000 opening)
  string(CONCAT text "${opening}\n${tooDeep}")
elseif(CASE STREQUAL "recursion_in_deep_expression")
  # Each call evaluates 10,000 levels of expression before it calls again, so evaluation (not
  # the calls themselves) exhausts the stack.
  nest(e "1 + (" "f(n + 1)" ")" 10000)
  string(CONCAT text "int f(int n) { return ${e}; }\nprint(f(0));\n"
           "// expect-stderr: Runtime Error: Stack overflow\n")
elseif(CASE STREQUAL "builtin_calls_in_recursion")
  # The same with calls of built-in functions, 90,000 deep around each recursive call.
  nest(e "round(" "f(n + 1)" ")" 90000)
  string(CONCAT text "int f(int n) { return ${e}; }\nprint(f(0));\n"
         "// expect-stderr: Runtime Error: Stack overflow\n")
elseif(CASE STREQUAL "chain_error_at_parser_limit")
  # A syntax error ends a long chain of additions that stands inside nearly as many parentheses
  # as the parser accepts, so the chain is destroyed with almost all of the stack in use.
  deepest_accepted("int x = " "(" "1;" "Syntax Error: Expected token 9" opening)
  string(REPEAT " + 1" 99000 chain)
  string(CONCAT text "int x = ${opening}1${chain};\n"
         "// expect-stderr: Syntax Error: Expected token 9 got ';' line 1\n")
elseif(CASE STREQUAL "redefinition_at_parser_limit")
  # A function whose body nests 99,990 blocks deep is defined again inside nearly as many blocks
  # as the parser accepts, which destroys the old body with almost all of the stack in use.
  deepest_accepted("" "{" "" "Syntax Error: Expected token 11" opening)
  nest(body "{" "" "}" 99990)
  string(CONCAT text "int f() ${body}\n${opening}int f() { }\n"
         "// expect-stderr: Syntax Error: Expected token 11 got '' line 4\n")
else()
  message(FATAL_ERROR "generated-case.cmake: unknown case '${CASE}'")
endif()

file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/${CASE}.vok" "${text}")
foreach(extra IN LISTS extraFiles)
  file(WRITE "${OUT}/${extra}" "${extraText}")
endforeach()

execute_process(COMMAND "${RUNNER}" --zivorev "${ZIVOREV}" "${OUT}/${CASE}.vok"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "case ${CASE} failed (${status})")
endif()
