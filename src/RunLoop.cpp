// The run loop: one top-level statement parsed, built, run and dropped at a time.
#include "Build.h"
#include "Parser.h"

#include "runtime/Error.h"

namespace zivorev {

namespace {

uint64_t placeOf(const Node& statement) {
    return statement.offset == UINT32_MAX ? noOffset : statement.offset;
}

} // namespace

void Parser::define(const syntax::FuncDefNode& def) {
    if (onFunction)
        onFunction(def);
    else
        defineFunction(def, context);
}

void Parser::run() {
    while (!atEnd()) {
        dropParsed();
        NodePtr node;
        try {
            node = buildStatement(*statement(), context);
        } catch (const std::exception& e) {
            rethrowAt(e, current().line, fileId, offsetOf(current()));
        }
        try {
            node->exec(context);
        } catch (const std::exception& e) {
            rethrowAt(e, node->line, node->file, placeOf(*node));
        }
        if (context.returning) {
            context.returning = false;
            throw ScriptError{"Runtime Error: return outside a function",
                              node->line,
                              node->file,
                              {},
                              placeOf(*node),
                              0};
        }
    }
}

} // namespace zivorev
