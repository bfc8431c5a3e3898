// The run loop: one top-level statement parsed, compiled, run and dropped at a time.
#include "Parser.h"

#include "runtime/Error.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/vm/Vm.h"

namespace zivorev {

void Parser::define(const syntax::FuncDefNode& def) {
    if (onFunction)
        onFunction(def);
    else
        defineFunction(def, context);
}

void Parser::run() {
    if (!vm) vm = std::make_unique<Vm>(context);
    while (!atEnd()) {
        dropParsed();
        Chunk chunk;
        try {
            chunk = compileStatement(*statement(), context);
        } catch (const std::exception& e) {
            rethrowAt(e, current().line, fileId, offsetOf(current()));
        }
        vm->run(chunk);
    }
}

} // namespace zivorev
