// The statement grammar. Each form is chosen by its first token (an identifier by the one after
// it).
#include "Parser.h"

#include "Include.h"
#include "Interpreter.h"
#include "Spelling.h"
#include "runtime/Error.h"

namespace zivorev {

namespace {

// The statement forms an included file's run replaces by empty blocks, by first token (every
// statement that starts with an identifier is an assignment, a call or an increment).
bool droppedWhenIncluded(TokenType first) {
    // A bare block is kept, but parseBlock() sends its statements back through statement(), so
    // they are filtered one by one. The same goes for a function body parsed while isIncluded is
    // set: its return statements stay, its print statements go.
    switch (first) {
    case TokenType::KwWhile:
    case TokenType::KwFor:
    case TokenType::KwIf:
    case TokenType::KwPrint:
    case TokenType::KwVok:
    case TokenType::KwSet:
    case TokenType::Identifier:
        return true;
    default:
        return false;
    }
}

} // namespace

using namespace syntax;

NodePtr Parser::statement() {
    enter();
    const Token first = current();
    NodePtr node;
    switch (first.type) {
    case TokenType::KwInclude:
        node = includeStatement();
        break;
    case TokenType::KwUsing:
        node = usingStatement();
        break;
    case TokenType::KwGlobal:
        node = globalDeclaration();
        break;
    case TokenType::KwInt:
    case TokenType::KwFloat:
    case TokenType::KwString:
    case TokenType::KwBool:
    case TokenType::KwVoid:
        node = typedStatement();
        break;
    case TokenType::KwReturn:
        node = returnStatement();
        break;
    case TokenType::KwWhile:
        node = whileStatement();
        break;
    case TokenType::KwFor:
        node = forStatement();
        break;
    case TokenType::KwIf:
        node = ifStatement();
        break;
    case TokenType::KwPrint:
        node = printStatement();
        break;
    case TokenType::KwVok:
        node = vokStatement();
        break;
    case TokenType::KwArray:
        node = arrayDeclaration();
        break;
    case TokenType::KwSet:
        node = arraySet();
        break;
    case TokenType::Identifier:
        node = identifierStatement();
        break;
    case TokenType::LBrace:
        node = parseBlock();
        break;
    default:
        throw PlacedError("Unknown statement " + std::string(first.text), offsetOf(first),
                          uint32_t(first.text.size()),
                          errorContext(first.type == TokenType::RBrace ? "this '}' closes no '{'"
                                       : first.type == TokenType::KwElse
                                           ? "an `else` stands only after the '}' of an `if`"
                                           : ""));
    }
    node->line = first.line;
    node->offset = offsetOf(first);
    node->file = fileId;
    if (isIncluded && droppedWhenIncluded(first.type)) {
        node->dropped = true;
        node->depth = 1;
    }
    return bounded(std::move(node));
}

// block -> "{" { statement } "}"
Owned<BlockNode> Parser::parseBlock() {
    const Token open = consume(TokenType::LBrace);
    auto block = node<BlockNode>(open);
    while (!at(TokenType::RBrace) && !at(TokenType::EndOfFile))
        block->append(statement());
    if (at(TokenType::EndOfFile)) {
        try {
            expected(TokenType::RBrace);
        } catch (PlacedError& e) {
            e.context.opened = offsetOf(open);
            throw;
        }
    }
    consume(TokenType::RBrace);
    return block;
}

// include -> "include" "(" String ")" ";"
NodePtr Parser::includeStatement() {
    const Token start = consume(TokenType::KwInclude);
    consume(TokenType::LParen);
    std::string name(consume(TokenType::StringLiteral).text);
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    auto include = node<IncludeNode>(start, name);
    try {
        if (includeHook)
            includeHook(std::move(name), context, currentFile);
        else
            processInclude(std::move(name), context, currentFile);
    } catch (const std::exception& e) {
        // Errors of the included file's own have their place already.
        rethrowAt(e, start.line, fileId, offsetOf(start));
    }
    return include;
}

// using -> "using" Identifier [ "." [ Identifier ] ] ";"
NodePtr Parser::usingStatement() {
    const Token start = consume(TokenType::KwUsing);
    std::string moduleName(consume(TokenType::Identifier).text);
    if (at(TokenType::Dot)) {
        consume(TokenType::Dot);
        if (at(TokenType::Identifier)) {
            moduleName += '.';
            moduleName += consume(TokenType::Identifier).text;
        }
    }
    consume(TokenType::Semicolon);
    return node<UsingNode>(start, std::move(moduleName));
}

// global -> "global" any-token Identifier "=" expression ";"
NodePtr Parser::globalDeclaration() {
    const Token start = consume(TokenType::KwGlobal);
    std::string type;
    switch (current().type) {
    case TokenType::KwInt:
    case TokenType::KwFloat:
    case TokenType::KwString:
    case TokenType::KwBool:
        type = current().text;
        break;
    default:
        break;
    }
    step();
    const Token name = consume(TokenType::Identifier);
    consume(TokenType::Assign);
    NodePtr init = expression();
    consume(TokenType::Semicolon);
    return node<VarDeclNode>(start, true, std::move(type), std::string(name.text), std::move(init));
}

// function -> type Identifier "(" [ param { "," param } ] ")" block
// declaration -> type Identifier "=" expression ";"
NodePtr Parser::typedStatement() {
    const Token start = current();
    std::string type(start.text);
    step();
    const Token name = consume(TokenType::Identifier);
    if (!at(TokenType::LParen)) {
        consume(TokenType::Assign);
        NodePtr init = expression();
        consume(TokenType::Semicolon);
        return node<VarDeclNode>(start, false, std::move(type), std::string(name.text),
                                 std::move(init));
    }
    consume(TokenType::LParen);
    std::vector<Param> params;
    if (!at(TokenType::RParen)) {
        for (;;) {
            const Token paramType = current();
            step();
            const Token paramName = consume(TokenType::Identifier);
            params.push_back(
                {std::string(paramType.text), std::string(paramName.text), offsetOf(paramType)});
            if (!at(TokenType::Comma)) break;
            consume(TokenType::Comma);
        }
    }
    consume(TokenType::RParen);
    Owned<BlockNode> body = parseBlock();
    auto def = node<syntax::FuncDefNode>(start, std::move(type), std::string(name.text),
                                         std::move(params), std::move(body));
    def->file = fileId;
    define(*def);
    return def;
}

// return -> "return" [ expression ] ";"
NodePtr Parser::returnStatement() {
    const Token start = consume(TokenType::KwReturn);
    NodePtr value;
    if (!at(TokenType::Semicolon)) value = expression();
    consume(TokenType::Semicolon);
    return node<ReturnNode>(start, std::move(value));
}

// while -> "while" "(" logicalOr ")" block
NodePtr Parser::whileStatement() {
    const Token start = consume(TokenType::KwWhile);
    consume(TokenType::LParen);
    NodePtr condition = logicalOr();
    if (at(TokenType::Assign))
        expected(TokenType::RParen, "'=' sets a variable: to compare, write '=='");
    consume(TokenType::RParen);
    Owned<BlockNode> body = parseBlock();
    return node<WhileNode>(start, std::move(condition), std::move(body));
}

// for -> "for" "(" ( ";" | statement ) [ comparison ] ";" [ Identifier "=" expression | expression
// ] ")" block
NodePtr Parser::forStatement() {
    const Token start = consume(TokenType::KwFor);
    consume(TokenType::LParen);
    NodePtr init;
    if (at(TokenType::Semicolon))
        consume(TokenType::Semicolon);
    else
        init = statement();
    NodePtr condition;
    if (at(TokenType::Semicolon))
        condition = node<BoolNode>(current(), true);
    else
        condition = comparison();
    if (at(TokenType::AndAnd) || at(TokenType::OrOr))
        expected(TokenType::Semicolon,
                 "a `for` condition is one comparison, without '&&' or '||': write the loop as a "
                 "`while`");
    if (at(TokenType::Assign))
        expected(TokenType::Semicolon, "'=' sets a variable: to compare, write '=='");
    consume(TokenType::Semicolon);
    NodePtr update;
    if (!at(TokenType::RParen)) {
        if (at(TokenType::Identifier) && tokens[pos + 1].type == TokenType::Assign) {
            const Token name = consume(TokenType::Identifier);
            consume(TokenType::Assign);
            NodePtr value = expression();
            update = node<VarAssignNode>(name, std::string(name.text), std::move(value));
        } else {
            update = expression();
        }
    }
    consume(TokenType::RParen);
    Owned<BlockNode> body = parseBlock();
    return node<ForNode>(start, std::move(init), std::move(condition), std::move(update),
                         std::move(body));
}

// if -> "if" "(" logicalOr ")" block [ "else" ( if | block ) ]
NodePtr Parser::ifStatement() {
    const Token start = consume(TokenType::KwIf);
    consume(TokenType::LParen);
    NodePtr condition = logicalOr();
    if (at(TokenType::Assign))
        expected(TokenType::RParen, "'=' sets a variable: to compare, write '=='");
    consume(TokenType::RParen);
    Owned<BlockNode> thenBlock = parseBlock();
    NodePtr elseBranch;
    if (at(TokenType::KwElse)) {
        consume(TokenType::KwElse);
        if (at(TokenType::KwIf))
            elseBranch = statement();
        else
            elseBranch = parseBlock();
    }
    return node<IfNode>(start, std::move(condition), std::move(thenBlock), std::move(elseBranch));
}

// print -> "print" "(" expression ")" ";"
NodePtr Parser::printStatement() {
    const Token start = consume(TokenType::KwPrint);
    consume(TokenType::LParen);
    NodeList args;
    args.push_back(expression());
    if (at(TokenType::Comma))
        expected(TokenType::RParen,
                 "`print` takes one value: join the parts with '+', as in `print(\"a\" + b);`");
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    return node<FuncCallNode>(start, std::string(start.text), std::move(args));
}

// vok -> "vok" "(" ")" ";"
NodePtr Parser::vokStatement() {
    const Token start = consume(TokenType::KwVok);
    consume(TokenType::LParen);
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    return node<FuncCallNode>(start, std::string(start.text), NodeList());
}

// array -> "array" Identifier Number ";"
NodePtr Parser::arrayDeclaration() {
    const Token start = consume(TokenType::KwArray);
    const Token name = consume(TokenType::Identifier);
    const int32_t size = textToInt(consume(TokenType::Number).text);
    consume(TokenType::Semicolon);
    return node<ArrayDeclNode>(start, std::string(name.text), size);
}

// set -> "set" "(" Identifier "," expression "," expression ")" ";"
NodePtr Parser::arraySet() {
    const Token start = consume(TokenType::KwSet);
    consume(TokenType::LParen);
    const Token name = consume(TokenType::Identifier);
    consume(TokenType::Comma);
    NodePtr index = expression();
    consume(TokenType::Comma);
    NodePtr value = expression();
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    return node<ArraySetNode>(start, std::string(name.text), std::move(index), std::move(value));
}

// What a statement that starts with the current name and goes on with no '=', '(' or '++' was
// meant to be, where its tokens tell for certain; else empty.
std::string Parser::unknownStatementHint() {
    const std::string name(current().text);
    const Token next = peek(1);
    const Token after = peek(2);
    const bool adjacent = offsetOf(after) == offsetOf(next) + next.text.size();
    switch (next.type) {
    case TokenType::Plus:
    case TokenType::Minus:
    case TokenType::Star:
    case TokenType::Slash:
    case TokenType::Percent: {
        const std::string op(next.text);
        if (adjacent && after.type == TokenType::Assign)
            return "there is no '" + op + "=': write `" + name + " = " + name + " " + op + " ...;`";
        if (adjacent && next.type == TokenType::Minus && after.type == TokenType::Minus)
            return "there is no '--': write `" + name + " = " + name + " - 1;`";
        return {};
    }
    case TokenType::LBracket:
        return "arrays take no brackets: write `set(" + name +
               ", index, value);` to set an "
               "element and `get(" +
               name + ", index)` to read one";
    case TokenType::Semicolon:
        if (name == "break")
            return "there is no `break`: end the loop through its condition, with a flag the "
                   "loop sets";
        if (name == "continue")
            return "there is no `continue`: put the rest of the loop's body in an `if`";
        return {};
    case TokenType::Identifier:
        if (name == "var" || name == "let" || name == "auto" || name == "const" ||
            name == "double" || name == "char" || name == "long" || name == "boolean")
            return "'" + name + "' is no type: declare with int, float, string or bool";
        return {};
    default:
        return {};
    }
}

// assignment -> Identifier "=" expression ";"
// call       -> Identifier arguments ";"
// increment  -> Identifier "++" ";"
NodePtr Parser::identifierStatement() {
    const Token name = current();
    const TokenType next = tokens[pos + 1].type;
    if (next != TokenType::Assign && next != TokenType::LParen && next != TokenType::PlusPlus)
        throw PlacedError("Unknown statement " + std::string(name.text), offsetOf(name),
                          uint32_t(name.text.size()), errorContext(unknownStatementHint()));
    consume(TokenType::Identifier);
    NodePtr statement;
    if (next == TokenType::Assign) {
        consume(TokenType::Assign);
        NodePtr value = expression();
        statement = node<VarAssignNode>(name, std::string(name.text), std::move(value));
    } else if (next == TokenType::LParen) {
        try {
            NodeList args = argumentList();
            statement = node<FuncCallNode>(name, std::string(name.text), std::move(args));
            consume(TokenType::Semicolon);
        } catch (PlacedError& e) {
            // `whiel (x < 3) {` is a call until its condition or its block stops the parse.
            static const std::vector<std::string> conditions = {"while", "if", "for"};
            const std::string meant = closestWord(name.text, conditions);
            if (!meant.empty() && !context.getFunc(context.interpreter().symbols.intern(name.text)))
                e.context.hint = "did you mean `" + meant + "`?";
            throw;
        }
        return statement;
    } else {
        consume(TokenType::PlusPlus);
        statement = node<PostIncNode>(name, std::string(name.text));
    }
    consume(TokenType::Semicolon);
    return statement;
}

} // namespace zivorev
