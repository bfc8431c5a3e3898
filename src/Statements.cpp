// The statement grammar. Each form is chosen by its first token (an identifier by the one after
// it).
#include "Parser.h"

#include "Include.h"
#include "runtime/Error.h"

namespace zivorev {

namespace {

// The statement forms an included file's run replaces by empty blocks, by first token (every
// statement that starts with an identifier is an assignment, a call or an increment).
bool droppedWhenIncluded(TokenType first) {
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
                          uint32_t(first.text.size()));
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

// assignment -> Identifier "=" expression ";"
// call       -> Identifier arguments ";"
// increment  -> Identifier "++" ";"
NodePtr Parser::identifierStatement() {
    const Token name = current();
    const TokenType next = tokens[pos + 1].type;
    if (next != TokenType::Assign && next != TokenType::LParen && next != TokenType::PlusPlus)
        throw PlacedError("Unknown statement " + std::string(name.text), offsetOf(name),
                          uint32_t(name.text.size()));
    consume(TokenType::Identifier);
    NodePtr statement;
    if (next == TokenType::Assign) {
        consume(TokenType::Assign);
        NodePtr value = expression();
        statement = node<VarAssignNode>(name, std::string(name.text), std::move(value));
    } else if (next == TokenType::LParen) {
        NodeList args = argumentList();
        statement = node<FuncCallNode>(name, std::string(name.text), std::move(args));
    } else {
        consume(TokenType::PlusPlus);
        statement = node<PostIncNode>(name, std::string(name.text));
    }
    consume(TokenType::Semicolon);
    return statement;
}

} // namespace zivorev
