#include "Listing.h"

#include "FileRead.h"
#include "Lexer.h"
#include "Parser.h"
#include "functions/Function.h"
#include "runtime/Error.h"
#include "runtime/compiler/Compiler.h"

namespace zivorev::check {

bool listCode(const std::string& path, std::ostream& out, std::string& error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    try {
        Context scratch;
        Parser parser(Lexer(std::move(text)).tokenize(), scratch);
        parser.includeHook = [](std::string, Context&, std::string) {};
        parser.onFunction = [&](const syntax::FuncDefNode& def) {
            defineFunction(def, scratch);
            out << "function " << def.name << ", line " << def.line << ": ";
            scratch.binding(intern(def.name)).function->body.list(out);
        };
        while (!parser.atEnd()) {
            const syntax::NodePtr statement = parser.statement();
            out << "statement, line " << statement->line << ": ";
            compileStatement(*statement, scratch).list(out);
        }
    } catch (const std::exception& e) {
        error = errorMessage(e);
        return false;
    }
    return true;
}

} // namespace zivorev::check
