#include "Listing.h"

#include "FileRead.h"
#include "Interpreter.h"
#include "Lexer.h"
#include "SyntaxReader.h"
#include "functions/Function.h"
#include "runtime/Error.h"

namespace zivorev::check {

bool listCode(const std::string& path, std::ostream& out, std::string& error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    try {
        Interpreter scratch;
        SyntaxReader reader(scratch, Lexer(std::move(text)).tokenize());
        reader.onFunction = [&](const syntax::FuncDefNode& def) {
            scratch.define(def);
            out << "function " << def.name << ", line " << def.line << ": ";
            scratch.function(def.name)->body.list(out, scratch.symbols);
        };
        while (const syntax::NodePtr statement = reader.next()) {
            out << "statement, line " << statement->line << ": ";
            scratch.compile(*statement).list(out, scratch.symbols);
        }
    } catch (const std::exception& e) {
        error = errorMessage(e);
        return false;
    }
    return true;
}

} // namespace zivorev::check
