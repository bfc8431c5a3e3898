/*
 * Turns tokens into expression trees by recursive descent and keeps the token cursor that the
 * statement grammar shares. One method per precedence level calls the next tighter one, from
 * logicalOr down to primary, and primary goes back to expression for parentheses and arguments.
 * They read through current() and advance through step(), which refills a streaming parser's
 * window, so `tokens` must always hold an entry at `pos`. Two limits work together: enter() guards
 * the parser's own recursion, bounded() the depth of the tree it hands on.
 */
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

Parser::Parser(TokenList t)
    : tokens(std::move(t.tokens)), text(std::move(t.text)), ownContext(std::make_unique<Context>()),
      context(*ownContext) {
    endWithEndOfFile();
}

Parser::Parser(TokenList t, Context& shared)
    : tokens(std::move(t.tokens)), text(std::move(t.text)), context(shared) {
    endWithEndOfFile();
}

// `text` shares the lexer's text, so the tokens' views stay valid after fill() has let the lexer
// go.
Parser::Parser(std::unique_ptr<Lexer> lexer, Context& shared)
    : text(lexer->sharedText()), stream(std::move(lexer)), streamed(true), context(shared) {
    fill();
}

void Parser::fill() {
    // Keeps the current token and one more: with pos at 3 it reads until five tokens are held.
    // Code that looks at tokens[pos + 1] relies on this. Once EndOfFile has arrived the window may
    // end at the current token.
    while (stream && tokens.size() < pos + 2) {
        tokens.push_back(stream->next());
        if (tokens.back().type == TokenType::EndOfFile) stream.reset();
    }
}

void Parser::dropParsed() {
    if (!streamed || pos == 0) return;
    // A statement of five tokens leaves pos at 5; erasing those five puts the next statement's
    // first token at index 0, so pos must return to 0 with it.
    tokens.erase(tokens.begin(), tokens.begin() + std::ptrdiff_t(pos));
    pos = 0;
}

void Parser::endWithEndOfFile() {
    // current() and at() index without a check, so even an empty list gets one token here. The
    // added token takes the last one's line, which places errors at the end of the input.
    if (tokens.empty() || tokens.back().type != TokenType::EndOfFile)
        tokens.push_back({TokenType::EndOfFile, tokens.empty() ? 1 : tokens.back().line, {}});
}

Token Parser::consume(TokenType expected) {
    const Token t = current();
    if (t.type != expected) {
        throw RuntimeError("Syntax Error: Expected token " + std::to_string(int(expected)) +
                           " got '" + std::string(t.text) + "' line " + std::to_string(t.line));
    }
    step();
    return t;
}

void Parser::unexpected() {
    throw RuntimeError("Parser Error: Unexpected token '" + std::string(current().text) +
                       "' at line " + std::to_string(current().line));
}

void Parser::enter() {
    // statement() and primary() both start here, and nested blocks, parentheses and arguments pass
    // through one of them, so the stack is tested on every round of the recursion.
    if (stackExhausted())
        throw RuntimeError("Parser Error: Nesting too deep at line " +
                           std::to_string(current().line));
}

NodePtr Parser::bounded(NodePtr node) {
    // A chain such as a + b + c is parsed in a loop and can deepen the tree without deepening the
    // parser's stack, so enter() alone would not stop it.
    if (node->depth > maxTreeDepth)
        throw RuntimeError("Parser Error: Nesting too deep at line " +
                           std::to_string(current().line));
    return node;
}

// One left-associative level: operand { op operand }, where op is any of `ops`; with `repeat`
// false at most one operator is taken (a comparison does not chain).
NodePtr Parser::binaryLevel(NodePtr (Parser::*operand)(), std::initializer_list<OpToken> ops,
                            bool repeat) {
    NodePtr left = (this->*operand)();
    for (;;) {
        auto it = std::find_if(ops.begin(), ops.end(),
                               [&](const OpToken& o) { return o.token == current().type; });
        if (it == ops.end()) break;
        step();
        // The tree so far becomes the left operand: 10 - 4 - 3 is built as (10 - 4) - 3, which is
        // 3. `it` points into `ops`, not into `tokens`, so step() leaves it valid.
        left = bounded(BinOpNode::make(it->op, std::move(left), (this->*operand)()));
        if (!repeat) break;
    }
    return left;
}

// logicalOr -> logicalAnd { "||" logicalAnd }
NodePtr Parser::logicalOr() {
    return binaryLevel(&Parser::logicalAnd, {{TokenType::OrOr, Op::Or}});
}

// logicalAnd -> comparison { "&&" comparison }
NodePtr Parser::logicalAnd() {
    return binaryLevel(&Parser::comparison, {{TokenType::AndAnd, Op::And}});
}

// comparison -> expression [ ("==" | "!=" | "<" | ">") expression ]
NodePtr Parser::comparison() {
    // In "if (a < b < c)" the second "<" is left unread, and the caller's consume of ")" fails on
    // it.
    return binaryLevel(&Parser::expression,
                       {{TokenType::EqualEqual, Op::Equal},
                        {TokenType::NotEqual, Op::NotEqual},
                        {TokenType::Less, Op::Less},
                        {TokenType::Greater, Op::Greater}},
                       false);
}

// expression -> multiplication { ("+" | "-") multiplication }
NodePtr Parser::expression() {
    return binaryLevel(&Parser::multiplication,
                       {{TokenType::Plus, Op::Add}, {TokenType::Minus, Op::Sub}});
}

// multiplication -> primary { ("*" | "/" | "%") primary }
NodePtr Parser::multiplication() {
    return binaryLevel(
        &Parser::primary,
        {{TokenType::Star, Op::Mul}, {TokenType::Slash, Op::Div}, {TokenType::Percent, Op::Mod}});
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
    const Token t = current();
    switch (t.type) {
    case TokenType::Minus: {
        step();
        NodePtr operand = primary();
        // Negation is 0 - operand, and the operand is a primary, so -a * b is built as (0 - a) *
        // b.
        return bounded(BinOpNode::make(Op::Sub, makeNode<NumberNode>("0"), std::move(operand)));
    }
    case TokenType::Bang: {
        step();
        return bounded(makeNode<NotNode>(primary()));
    }
    case TokenType::Number:
        return makeNode<NumberNode>(std::string(consume(TokenType::Number).text));
    case TokenType::StringLiteral:
        return makeNode<StringNode>(std::string(consume(TokenType::StringLiteral).text));
    case TokenType::KwTrue:
        step();
        return makeNode<BoolNode>(true);
    case TokenType::KwFalse:
        step();
        return makeNode<BoolNode>(false);
    case TokenType::Identifier: {
        Binding& name = bind(consume(TokenType::Identifier));
        if (at(TokenType::LParen)) return bounded(FuncCallNode::make(name, argumentList()));
        if (at(TokenType::PlusPlus)) {
            step();
            return makeNode<PostIncNode>(name);
        }
        return makeNode<VarAccessNode>(name);
    }
    case TokenType::KwRound:
    case TokenType::KwRandom: {
        // The keyword's own text is the name looked up. With an argument count no built-in row
        // has, this becomes a user-function call, resolved when it runs.
        Binding& name = bind(t);
        step();
        return bounded(FuncCallNode::make(name, argumentList()));
    }
    case TokenType::KwGet: {
        step();
        consume(TokenType::LParen);
        Binding& name = bind(consume(TokenType::Identifier));
        consume(TokenType::Comma);
        NodePtr index = expression();
        consume(TokenType::RParen);
        return bounded(makeNode<ArrayGetNode>(name, std::move(index)));
    }
    case TokenType::KwInput:
        step();
        consume(TokenType::LParen);
        consume(TokenType::RParen);
        return makeNode<InputNode>();
    case TokenType::LParen: {
        step();
        // Comparisons and logical operators are not part of expression(), so (a < b) is a syntax
        // error at "<".
        NodePtr inner = expression();
        consume(TokenType::RParen);
        return inner;
    }
    default:
        unexpected();
    }
}

} // namespace zivorev
