#pragma once
// One interpreter: everything a run keeps between its statements, and nothing shared with another
// interpreter. Several can live at once in one thread (a prompt, a language server holding many
// documents, tests), each with its own names, files, scope and limits. The core reaches it by
// reference from the scope it runs in (Context::interpreter), never through a global.
//
// With SyntaxReader.h this is the interface the tools use: run code, evaluate an expression,
// compile and define what a syntax tree says, look at the global scope.
#include "Include.h"
#include "Lexer.h"
#include "runtime/Context.h"
#include "runtime/Sandbox.h"
#include "runtime/Stack.h"
#include "runtime/Symbol.h"
#include "runtime/SyntaxTree.h"
#include "runtime/compiler/Code.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace zivorev {

struct Function;

class Interpreter {
public:
    // Measures the stack of the calling thread, which is the one the interpreter must run on.
    explicit Interpreter(const Sandbox& sandbox = {}) : sandbox(sandbox) {}
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    SymbolTable symbols;
    SourceFiles files;
    StackGuard stack;
    Sandbox sandbox;
    // Code compiled while this is set stops at a loop pass or a call when interruptRequested
    // (runtime/Interrupt.h) is set; code compiled without it runs no such test.
    bool interruptible = false;

    // The global scope, which lives as long as the interpreter.
    Context& global() { return scope; }

    // Parses and runs the statements of `lexer`, whose text has passed Lexer::check, one at a
    // time in the global scope; they are those of the file `path`, which is `file` in `files`.
    // Throws the ScriptError that ends the run.
    void run(std::unique_ptr<Lexer> lexer, const std::string& path, uint32_t file);
    // The same for tokens made already.
    void run(TokenList tokens, uint32_t file);
    // The value of `expression`, computed in the global scope.
    Value evaluate(const syntax::Node& expression);
    // The code of one top-level statement, not run.
    Chunk compile(const syntax::Node& statement);
    // Registers the function `def` defines, replacing any earlier one of that name.
    void define(const syntax::FuncDefNode& def);

    // The global scope's function `name`; null when there is none.
    std::shared_ptr<Function> function(std::string_view name);
    // The variable `name` as the code running now sees it; throws "Runtime Error: Variable
    // '<name>' not found!" when there is none.
    Value variable(std::string_view name);
    // The name a binding of the global scope is for.
    const std::string& nameOf(const Binding& b) const { return symbols.name(b.name); }

private:
    Context scope{*this};
};

} // namespace zivorev
