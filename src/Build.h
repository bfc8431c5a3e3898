#pragma once
// The running form of a parsed statement: each syntax-tree node becomes the node that runs it,
// with its names resolved to their bindings in the scope it will run in and its literals
// converted once.
#include "runtime/Context.h"
#include "runtime/Node.h"
#include "runtime/SyntaxTree.h"

namespace zivorev {

// A statement as it runs: its line and file are where its errors are placed.
NodePtr buildStatement(const syntax::Node& statement, Context& context);
NodePtr buildExpression(const syntax::Node& expression, Context& context);
// Registers the function `def` defines in `context`, replacing any earlier one of that name.
void defineFunction(const syntax::FuncDefNode& def, Context& context);

} // namespace zivorev
