// The run loop: one top-level statement parsed, run and dropped at a time.
#include "Parser.h"

#include "runtime/Error.h"

namespace zivorev {

void Parser::run() {
    while (!at(TokenType::EndOfFile)) {
        dropParsed();
        NodePtr node;
        try {
            node = statement();
        } catch (const std::exception& e) {
            rethrowAt(e, current().line, fileId);
        }
        try {
            node->exec(context);
        } catch (const std::exception& e) {
            rethrowAt(e, node->line, node->file);
        }
        if (context.returning) {
            context.returning = false;
            throw ScriptError{
                "Runtime Error: return outside a function", node->line, node->file, {}};
        }
    }
}

} // namespace zivorev
