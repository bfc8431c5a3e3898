#include "ScopeView.h"

#include "SyntaxReader.h"
#include "functions/Function.h"

#include <algorithm>

namespace zivorev::repl {

namespace {

std::string typeWord(Type type) {
    switch (type) {
    case Type::Int:
        return "int";
    case Type::Float:
        return "float";
    case Type::String:
        return "string";
    case Type::Bool:
        return "bool";
    case Type::Void:
        return "void";
    default:
        return "(no type)";
    }
}

} // namespace

std::optional<Shown> evaluate(TokenList tokens, Interpreter& interpreter, uint32_t fileId) {
    std::vector<Token>& list = tokens.tokens;
    const bool endsWithSemicolon =
        list.size() >= 2 && list[list.size() - 2].type == TokenType::Semicolon;
    if (endsWithSemicolon) list.erase(list.end() - 2);
    syntax::NodePtr tree;
    {
        SyntaxReader reader(interpreter, std::move(tokens));
        try {
            tree = reader.expression();
            if (!reader.atEnd()) reader.consume(TokenType::EndOfFile); // reports what follows
            tree->file = fileId; // the place of a failure while it runs
        } catch (...) {
            if (endsWithSemicolon) return std::nullopt;
            throw;
        }
    }
    const Value value = interpreter.evaluate(*tree);
    return Shown{value.data(), typeWord(value.type())};
}

std::vector<std::string> globalNames(Interpreter& interpreter) {
    std::vector<std::string> names;
    for (const Binding& b : interpreter.global().allBindings())
        if (!b.var.isAbsent() || b.array || b.function) names.push_back(interpreter.nameOf(b));
    return names;
}

std::vector<std::string> describeVariables(Interpreter& interpreter) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Binding& b : interpreter.global().allBindings()) {
        const std::string& name = interpreter.nameOf(b);
        if (!b.var.isAbsent())
            lines.emplace_back(name, typeWord(b.var.type()) + " " + name + " = " + b.var.data());
        if (b.array)
            lines.emplace_back(name, "array " + name + "[" + std::to_string(b.array->size()) + "]");
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& line : lines)
        out.push_back(std::move(line.second));
    return out;
}

std::vector<std::string> describeFunctions(Interpreter& interpreter) {
    std::vector<std::pair<std::string, std::string>> lines;
    for (const Binding& b : interpreter.global().allBindings()) {
        if (!b.function) continue;
        const Function& f = *b.function;
        const std::string& name = interpreter.nameOf(b);
        std::string line = f.returnType + " " + name + "(";
        for (size_t i = 0; i < f.params.size(); ++i) {
            if (i > 0) line += ", ";
            line += f.params[i].type + " " + f.params[i].name;
        }
        lines.emplace_back(name, line + ")");
    }
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> out;
    for (auto& line : lines)
        out.push_back(std::move(line.second));
    return out;
}

} // namespace zivorev::repl
