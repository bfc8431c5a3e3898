#pragma once
// What the prompt asks of the interpreter's runtime beyond running statements: the value of an
// expression, and what the global scope holds. All of the prompt's use of values, bindings and
// function definitions is in ScopeView.cpp.
#include "Lexer.h"
#include "runtime/Context.h"

#include <string>
#include <vector>

namespace zivorev::repl {

struct Shown {
    std::string text;
    std::string type;
};

// Parses `tokens` as one expression and evaluates it in `global`; throws as the interpreter does.
Shown evaluate(TokenList tokens, Context& global);

// "int n = 3", "array a[10]", one a line, sorted by name.
std::vector<std::string> describeVariables(Context& global);

// "int maxOf(int a, int b)", one a line, sorted by name.
std::vector<std::string> describeFunctions(Context& global);

} // namespace zivorev::repl
