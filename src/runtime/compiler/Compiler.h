#pragma once
// From the syntax tree to register code. Every choice of how a statement runs is made here: each
// name is resolved to its binding in the scope the code will run in, each literal converted once,
// constant operations folded with the operators' own functions, and for each operator the
// instruction picked by where its operands are.
#include "runtime/Context.h"
#include "runtime/SyntaxTree.h"
#include "runtime/compiler/Code.h"

namespace zivorev {

// The code of one top-level statement; it ends with Halt.
Chunk compileStatement(const syntax::Node& statement, Context& context);
// The code that computes `expression` and halts with its value.
Chunk compileExpression(const syntax::Node& expression, Context& context);
// Registers the function `def` defines in `context`, replacing any earlier one of that name.
void defineFunction(const syntax::FuncDefNode& def, Context& context);

} // namespace zivorev
