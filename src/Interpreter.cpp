#include "Interpreter.h"

#include "Parser.h"
#include "SyntaxReader.h"
#include "functions/Function.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/vm/Vm.h"

namespace zivorev {

void Interpreter::run(std::unique_ptr<Lexer> lexer, const std::string& path, uint32_t file) {
    Parser parser(std::move(lexer), scope);
    parser.currentFile = path;
    parser.fileId = file;
    parser.run();
}

void Interpreter::run(TokenList tokens, uint32_t file) {
    Parser parser(std::move(tokens), scope);
    parser.fileId = file;
    parser.run();
}

Value Interpreter::evaluate(const syntax::Node& expression) {
    const Chunk code = compileExpression(expression, scope);
    return Vm(scope).run(code);
}

Chunk Interpreter::compile(const syntax::Node& statement) {
    return compileStatement(statement, scope);
}

void Interpreter::define(const syntax::FuncDefNode& def) {
    defineFunction(def, scope);
}

std::shared_ptr<Function> Interpreter::function(std::string_view name) {
    return scope.getFunc(symbols.intern(name));
}

Value Interpreter::variable(std::string_view name) {
    return scope.getVar(symbols.intern(name));
}

namespace {

// A parser that reads only: nothing it meets is registered or run.
void readOnly(Parser& parser, const std::string& file, bool included,
              const std::function<void(const syntax::FuncDefNode&)>& onFunction) {
    parser.currentFile = file;
    parser.isIncluded = included;
    parser.includeHook = [](std::string, Context&, std::string) {};
    parser.onFunction = [&onFunction](const syntax::FuncDefNode& def) {
        if (onFunction) onFunction(def);
    };
}

} // namespace

SyntaxReader::SyntaxReader(Interpreter& interpreter, std::unique_ptr<Lexer> lexer,
                           const std::string& file, bool included)
    : parser(std::make_unique<Parser>(std::move(lexer), interpreter.global())) {
    readOnly(*parser, file, included, onFunction);
}

SyntaxReader::SyntaxReader(Interpreter& interpreter, TokenList tokens, const std::string& file,
                           bool included)
    : parser(std::make_unique<Parser>(std::move(tokens), interpreter.global())) {
    readOnly(*parser, file, included, onFunction);
}

SyntaxReader::~SyntaxReader() = default;

syntax::NodePtr SyntaxReader::next() {
    if (parser->atEnd()) return nullptr;
    parser->dropParsed();
    return parser->statement();
}

syntax::NodePtr SyntaxReader::expression() {
    return parser->logicalOr();
}

bool SyntaxReader::atEnd() const {
    return parser->atEnd();
}

const Token& SyntaxReader::current() const {
    return parser->current();
}

Token SyntaxReader::consume(TokenType expected) {
    return parser->consume(expected);
}

uint64_t SyntaxReader::offsetOf(const Token& t) const {
    return parser->offsetOf(t);
}

const std::vector<Token>& SyntaxReader::tokens() const {
    return parser->heldTokens();
}

} // namespace zivorev
