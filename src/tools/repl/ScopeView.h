#pragma once
// What the prompt asks of the interpreter's runtime beyond running statements: the value of an
// expression, and what the global scope holds. All of the prompt's use of values, bindings and
// function definitions is in ScopeView.cpp.
#include "Interpreter.h"
#include "Lexer.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zivorev::repl {

struct Shown {
    std::string text;
    std::string type;
};

// Parses `tokens` as one expression, which may end with ";", and evaluates it in `interpreter`;
// throws as the interpreter does. Null when the tokens are no expression, so that they run as
// statements and fail as statements do.
std::optional<Shown> evaluate(TokenList tokens, Interpreter& interpreter, uint32_t fileId);

// Every name that the global scope holds, of a variable, an array or a function.
std::vector<std::string> globalNames(Interpreter& interpreter);

// "int n = 3", "array a[10]", one a line, sorted by name.
std::vector<std::string> describeVariables(Interpreter& interpreter);

// "int maxOf(int a, int b)", one a line, sorted by name.
std::vector<std::string> describeFunctions(Interpreter& interpreter);

} // namespace zivorev::repl
