// The statement grammar. Each form is chosen by its first token (an identifier by the one after
// it).
#include "Parser.h"

#include "functions/Function.h"
#include "runtime/ControlNodes.h"
#include "runtime/Error.h"
#include "runtime/ExprNodes.h"
#include "runtime/VarNodes.h"

namespace zivorev {

namespace {

NodePtr emptyBlock() {
    return std::make_unique<BlockNode>();
}

} // namespace

NodePtr Parser::statement() {
    enter();
    const int32_t line = current().line;
    NodePtr node;
    switch (current().type) {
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
        throw RuntimeError("Unknown statement " + current().value);
    }
    node->line = line;
    node->file = fileId;
    return bounded(std::move(node));
}

// block -> "{" { statement } "}"
std::unique_ptr<BlockNode> Parser::parseBlock() {
    consume(TokenType::LBrace);
    auto block = std::make_unique<BlockNode>();
    while (!at(TokenType::RBrace) && !at(TokenType::EndOfFile))
        block->append(statement());
    consume(TokenType::RBrace);
    return block;
}

// include -> "include" "(" String ")" ";"
NodePtr Parser::includeStatement() {
    const int32_t line = current().line;
    consume(TokenType::KwInclude);
    consume(TokenType::LParen);
    std::string name = consume(TokenType::StringLiteral).value;
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    try {
        processInclude(std::move(name), context, currentFile);
    } catch (...) {
        noteErrorSite(line, fileId);
        throw;
    }
    return emptyBlock();
}

// using -> "using" Identifier [ "." [ Identifier ] ] ";"
NodePtr Parser::usingStatement() {
    consume(TokenType::KwUsing);
    std::string moduleName = consume(TokenType::Identifier).value;
    if (pos < tokens.size() && at(TokenType::Dot)) {
        consume(TokenType::Dot);
        if (pos < tokens.size() && at(TokenType::Identifier)) {
            moduleName += '.';
            moduleName += consume(TokenType::Identifier).value;
        }
    }
    consume(TokenType::Semicolon);
    processUsing(moduleName, context);
    return std::make_unique<UsingNode>(moduleName);
}

void Parser::processUsing(const std::string&, Context&) {}

// global -> "global" any-token Identifier "=" expression ";"
NodePtr Parser::globalDeclaration() {
    consume(TokenType::KwGlobal);
    std::string type;
    switch (current().type) {
    case TokenType::KwInt:
    case TokenType::KwFloat:
    case TokenType::KwString:
    case TokenType::KwBool:
        type = current().value;
        break;
    default:
        break;
    }
    step();
    const Symbol name = intern(consume(TokenType::Identifier).value);
    consume(TokenType::Assign);
    NodePtr init = expression();
    consume(TokenType::Semicolon);
    return std::make_unique<GlobalVarDeclNode>(std::move(type), name, std::move(init));
}

// function -> type Identifier "(" [ param { "," param } ] ")" block
// declaration -> type Identifier "=" expression ";"
NodePtr Parser::typedStatement() {
    std::string type = current().value;
    step();
    const std::string nameText = consume(TokenType::Identifier).value;
    const Symbol name = intern(nameText);
    if (!at(TokenType::LParen)) {
        consume(TokenType::Assign);
        NodePtr init = expression();
        consume(TokenType::Semicolon);
        return std::make_unique<VarDeclNode>(std::move(type), name, std::move(init));
    }
    consume(TokenType::LParen);
    std::vector<FuncParam> params;
    if (!at(TokenType::RParen)) {
        for (;;) {
            std::string paramType = current().value;
            step();
            std::string paramName = consume(TokenType::Identifier).value;
            const Symbol sym = intern(paramName);
            const Type kind = typeFromName(paramType);
            params.push_back({std::move(paramType), std::move(paramName), sym, kind});
            if (!at(TokenType::Comma)) break;
            consume(TokenType::Comma);
        }
    }
    consume(TokenType::RParen);
    std::shared_ptr<BlockNode> body = parseBlock();
    context.defineFunc(name, std::make_shared<FuncDefNode>(std::move(type), name, std::move(params),
                                                           std::move(body)));
    return emptyBlock();
}

// return -> "return" [ expression ] ";"
NodePtr Parser::returnStatement() {
    consume(TokenType::KwReturn);
    NodePtr value;
    if (!at(TokenType::Semicolon)) value = expression();
    consume(TokenType::Semicolon);
    return std::make_unique<ReturnNode>(std::move(value));
}

// while -> "while" "(" logicalOr ")" block
NodePtr Parser::whileStatement() {
    consume(TokenType::KwWhile);
    consume(TokenType::LParen);
    NodePtr condition = logicalOr();
    consume(TokenType::RParen);
    NodePtr body = parseBlock();
    if (isIncluded) return emptyBlock();
    return std::make_unique<WhileNode>(std::move(condition), std::move(body));
}

// for -> "for" "(" ( ";" | statement ) [ comparison ] ";" [ Identifier "=" expression | expression
// ] ")" block
NodePtr Parser::forStatement() {
    consume(TokenType::KwFor);
    consume(TokenType::LParen);
    NodePtr init;
    if (at(TokenType::Semicolon))
        consume(TokenType::Semicolon);
    else
        init = statement();
    NodePtr condition;
    if (at(TokenType::Semicolon))
        condition = std::make_unique<BoolNode>(true);
    else
        condition = comparison();
    consume(TokenType::Semicolon);
    NodePtr update;
    if (!at(TokenType::RParen)) {
        if (at(TokenType::Identifier) && tokens[pos + 1].type == TokenType::Assign) {
            const Symbol name = intern(consume(TokenType::Identifier).value);
            consume(TokenType::Assign);
            update = std::make_unique<VarAssignNode>(name, expression());
        } else {
            update = expression();
        }
    }
    consume(TokenType::RParen);
    NodePtr body = parseBlock();
    if (isIncluded) return emptyBlock();
    return std::make_unique<ForNode>(std::move(init), std::move(condition), std::move(update),
                                     std::move(body));
}

// if -> "if" "(" logicalOr ")" block [ "else" ( if | block ) ]
NodePtr Parser::ifStatement() {
    consume(TokenType::KwIf);
    consume(TokenType::LParen);
    NodePtr condition = logicalOr();
    consume(TokenType::RParen);
    NodePtr thenBranch = parseBlock();
    NodePtr elseBranch;
    if (at(TokenType::KwElse)) {
        consume(TokenType::KwElse);
        if (at(TokenType::KwIf))
            elseBranch = statement();
        else
            elseBranch = parseBlock();
    }
    if (isIncluded) return emptyBlock();
    return std::make_unique<IfNode>(std::move(condition), std::move(thenBranch),
                                    std::move(elseBranch));
}

// print -> "print" "(" expression ")" ";"
NodePtr Parser::printStatement() {
    const Symbol name = intern(consume(TokenType::KwPrint).value);
    consume(TokenType::LParen);
    NodeList args;
    args.push_back(expression());
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    if (isIncluded) return emptyBlock();
    return std::make_unique<FuncCallNode>(name, std::move(args));
}

// vok -> "vok" "(" ")" ";"
NodePtr Parser::vokStatement() {
    const Symbol name = intern(consume(TokenType::KwVok).value);
    consume(TokenType::LParen);
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    if (isIncluded) return emptyBlock();
    return std::make_unique<FuncCallNode>(name, NodeList());
}

// array -> "array" Identifier Number ";"
NodePtr Parser::arrayDeclaration() {
    consume(TokenType::KwArray);
    const Symbol name = intern(consume(TokenType::Identifier).value);
    const int32_t size = textToInt(consume(TokenType::Number).value);
    consume(TokenType::Semicolon);
    return std::make_unique<ArrayDeclNode>(name, size);
}

// set -> "set" "(" Identifier "," expression "," expression ")" ";"
NodePtr Parser::arraySet() {
    consume(TokenType::KwSet);
    consume(TokenType::LParen);
    const Symbol name = intern(consume(TokenType::Identifier).value);
    consume(TokenType::Comma);
    NodePtr index = expression();
    consume(TokenType::Comma);
    NodePtr value = expression();
    consume(TokenType::RParen);
    consume(TokenType::Semicolon);
    if (isIncluded) return emptyBlock();
    return std::make_unique<ArraySetNode>(name, std::move(index), std::move(value));
}

// assignment -> Identifier "=" expression ";"
// call       -> Identifier arguments ";"
// increment  -> Identifier "++" ";"
NodePtr Parser::identifierStatement() {
    const TokenType next = tokens[pos + 1].type;
    NodePtr node;
    if (next == TokenType::Assign) {
        const Symbol name = intern(consume(TokenType::Identifier).value);
        consume(TokenType::Assign);
        node = std::make_unique<VarAssignNode>(name, expression());
    } else if (next == TokenType::LParen) {
        const Symbol name = intern(consume(TokenType::Identifier).value);
        node = std::make_unique<FuncCallNode>(name, argumentList());
    } else if (next == TokenType::PlusPlus) {
        const Symbol name = intern(consume(TokenType::Identifier).value);
        consume(TokenType::PlusPlus);
        node = std::make_unique<PostIncNode>(name);
    } else {
        throw RuntimeError("Unknown statement " + current().value);
    }
    consume(TokenType::Semicolon);
    if (isIncluded) return emptyBlock();
    return node;
}

} // namespace zivorev
