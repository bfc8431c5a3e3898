#include "Parser.h"

#include "functions/Function.h"
#include "functions/Input.h"
#include "runtime/ControlNodes.h"
#include "runtime/Error.h"
#include "runtime/ExprNodes.h"
#include "runtime/Stack.h"
#include "runtime/VarNodes.h"

#include <algorithm>

namespace zivorev {

namespace {

// Trees deeper than this are refused: evaluating and destroying a tree recurses once per level.
constexpr uint32_t maxTreeDepth = 100000;

} // namespace

Parser::Parser(std::vector<Token> t) : tokens(std::move(t)) {
    if (tokens.empty() || tokens.back().type != TokenType::EndOfFile)
        tokens.push_back(
            {TokenType::EndOfFile, std::string(), tokens.empty() ? 1 : tokens.back().line});
}

const Token& Parser::consume(TokenType expected) {
    const Token& t = current();
    if (t.type != expected) {
        throw RuntimeError("Syntax Error: Expected token " + std::to_string(int(expected)) +
                           " got '" + t.value + "' line " + std::to_string(t.line));
    }
    step();
    return t;
}

void Parser::unexpected() {
    throw RuntimeError("Parser Error: Unexpected token '" + current().value + "' at line " +
                       std::to_string(current().line));
}

void Parser::enter() {
    if (stackExhausted())
        throw RuntimeError("Parser Error: Nesting too deep at line " +
                           std::to_string(current().line));
}

NodePtr Parser::bounded(NodePtr node) {
    if (node->depth > maxTreeDepth)
        throw RuntimeError("Parser Error: Nesting too deep at line " +
                           std::to_string(current().line));
    return node;
}

// One left-associative level: operand { op operand }, where op is any of `ops`; with `repeat`
// false at most one operator is taken (a comparison does not chain).
NodePtr Parser::binaryLevel(NodePtr (Parser::*operand)(), std::initializer_list<TokenType> ops,
                            bool repeat) {
    NodePtr left = (this->*operand)();
    while (std::find(ops.begin(), ops.end(), current().type) != ops.end()) {
        const char op = current().value[0];
        step();
        left = bounded(BinOpNode::make(op, std::move(left), (this->*operand)()));
        if (!repeat) break;
    }
    return left;
}

// logicalOr -> logicalAnd { "||" logicalAnd }
NodePtr Parser::logicalOr() {
    return binaryLevel(&Parser::logicalAnd, {TokenType::OrOr});
}

// logicalAnd -> comparison { "&&" comparison }
NodePtr Parser::logicalAnd() {
    return binaryLevel(&Parser::comparison, {TokenType::AndAnd});
}

// comparison -> expression [ ("==" | "!=" | "<" | ">") expression ]
NodePtr Parser::comparison() {
    return binaryLevel(
        &Parser::expression,
        {TokenType::EqualEqual, TokenType::NotEqual, TokenType::Less, TokenType::Greater}, false);
}

// expression -> multiplication { ("+" | "-") multiplication }
NodePtr Parser::expression() {
    return binaryLevel(&Parser::multiplication, {TokenType::Plus, TokenType::Minus});
}

// multiplication -> primary { ("*" | "/" | "%") primary }
NodePtr Parser::multiplication() {
    return binaryLevel(&Parser::primary, {TokenType::Star, TokenType::Slash, TokenType::Percent});
}

// arguments -> "(" [ expression { "," expression } ] ")"
NodeList Parser::argumentList() {
    consume(TokenType::LParen);
    NodeList args;
    if (!at(TokenType::RParen)) {
        args.push_back(expression());
        while (at(TokenType::Comma)) {
            consume(TokenType::Comma);
            args.push_back(expression());
        }
    }
    consume(TokenType::RParen);
    return args;
}

// primary -> "-" primary | "!" primary | Number | String | "true" | "false"
//          | Identifier [ arguments | "++" ] | ("round" | "random") arguments
//          | "get" "(" Identifier "," expression ")" | "input" "(" ")" | "(" expression ")"
NodePtr Parser::primary() {
    enter();
    const Token& t = current();
    switch (t.type) {
    case TokenType::Minus: {
        step();
        NodePtr operand = primary();
        return bounded(BinOpNode::make('-', std::make_unique<NumberNode>("0"), std::move(operand)));
    }
    case TokenType::Bang: {
        step();
        return bounded(std::make_unique<UnaryOpNode>("!", primary()));
    }
    case TokenType::Number:
        return std::make_unique<NumberNode>(consume(TokenType::Number).value);
    case TokenType::StringLiteral:
        return std::make_unique<StringNode>(consume(TokenType::StringLiteral).value);
    case TokenType::KwTrue:
        step();
        return std::make_unique<BoolNode>(true);
    case TokenType::KwFalse:
        step();
        return std::make_unique<BoolNode>(false);
    case TokenType::Identifier: {
        const Symbol name = intern(consume(TokenType::Identifier).value);
        if (at(TokenType::LParen))
            return bounded(std::make_unique<FuncCallNode>(name, argumentList()));
        if (at(TokenType::PlusPlus)) {
            step();
            return std::make_unique<PostIncNode>(name);
        }
        return std::make_unique<VarAccessNode>(name);
    }
    case TokenType::KwRound:
    case TokenType::KwRandom: {
        const Symbol name = intern(t.value);
        step();
        return bounded(std::make_unique<FuncCallNode>(name, argumentList()));
    }
    case TokenType::KwGet: {
        step();
        consume(TokenType::LParen);
        const Symbol name = intern(consume(TokenType::Identifier).value);
        consume(TokenType::Comma);
        NodePtr index = expression();
        consume(TokenType::RParen);
        return bounded(std::make_unique<ArrayGetNode>(name, std::move(index)));
    }
    case TokenType::KwInput:
        step();
        consume(TokenType::LParen);
        consume(TokenType::RParen);
        return std::make_unique<InputNode>();
    case TokenType::LParen: {
        step();
        NodePtr inner = expression();
        consume(TokenType::RParen);
        return inner;
    }
    default:
        unexpected();
    }
}

} // namespace zivorev
