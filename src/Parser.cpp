#include "Parser.h"

#include "Interpreter.h"
#include "runtime/Error.h"
#include "runtime/vm/Vm.h"

#include <algorithm>

namespace zivorev {

namespace {

// Trees deeper than this are refused: evaluating and destroying a tree recurses once per level.
constexpr uint32_t maxTreeDepth = 100000;

bool isComparison(TokenType t) {
    return t == TokenType::EqualEqual || t == TokenType::NotEqual || t == TokenType::Less ||
           t == TokenType::Greater;
}

bool isComparisonNode(const syntax::BinOpNode& n) {
    return !n.negation &&
           (n.op == Op::Equal || n.op == Op::NotEqual || n.op == Op::Less || n.op == Op::Greater);
}

bool isKeyword(TokenType t) {
    return t >= TokenType::KwPrint && t <= TokenType::KwGlobal;
}

} // namespace

Parser::Parser(TokenList t, Context& shared)
    : context(shared), tokens(std::move(t.tokens)), text(std::move(t.text)) {
    endWithEndOfFile();
}

Parser::Parser(std::unique_ptr<Lexer> lexer, Context& shared)
    : context(shared), stream(std::move(lexer)), streaming(true) {
    fill();
}

Parser::~Parser() = default;

void Parser::fill() {
    while (streaming && tokens.size() < pos + 2) {
        tokens.push_back(stream->next());
        if (tokens.back().type == TokenType::EndOfFile) streaming = false;
    }
}

void Parser::dropParsed() {
    if (!stream || pos == 0) return;
    tokens.erase(tokens.begin(), tokens.begin() + std::ptrdiff_t(pos));
    pos = 0;
    stream->release(tokens[0]);
}

void Parser::endWithEndOfFile() {
    // current() and at() index without a check, so even an empty list gets one token here. The
    // added token takes the last one's line, which places errors at the end of the input.
    if (tokens.empty() || tokens.back().type != TokenType::EndOfFile)
        tokens.push_back({TokenType::EndOfFile, tokens.empty() ? 1 : tokens.back().line, {}});
}

Token Parser::peek(size_t ahead) {
    while (streaming && tokens.size() <= pos + ahead) {
        tokens.push_back(stream->next());
        if (tokens.back().type == TokenType::EndOfFile) streaming = false;
    }
    return tokens[std::min<size_t>(pos + ahead, tokens.size() - 1)];
}

ErrorContext Parser::errorContext(std::string hint) const {
    ErrorContext context;
    context.hint = std::move(hint);
    // At the end of the tokens the cursor stays on EndOfFile, so the token before is still the
    // one stepped over last.
    if (pos > 0) {
        const Token& before = tokens[pos - 1];
        context.previous = offsetOf(before);
        context.previousWidth = uint32_t(before.text.size());
    }
    return context;
}

void Parser::expected(TokenType expected, std::string hint) {
    const Token t = current();
    if (hint.empty()) {
        if (isComparison(t.type))
            hint = offsetOf(t) == afterComparison
                       ? "comparisons do not chain: join two with '&&' in an `if` or `while`, as "
                         "in `a < b && b < c`"
                       : "a comparison stands only in the condition of an `if`, `while` or "
                         "`for`: to keep its result, set a bool in an `if`";
        else if (expected == TokenType::Identifier && isKeyword(t.type))
            hint = "'" + std::string(t.text) + "' is a reserved word: choose another name";
    }
    throw PlacedError("Syntax Error: Expected token " + std::to_string(int(expected)) + " got '" +
                          std::string(t.text) + "' line " + std::to_string(t.line),
                      offsetOf(t), uint32_t(t.text.size()), errorContext(std::move(hint)));
}

Token Parser::consume(TokenType expected) {
    const Token t = current();
    if (t.type != expected) this->expected(expected);
    step();
    return t;
}

void Parser::unexpected() {
    const Token& t = current();
    std::string hint;
    if (t.type == TokenType::Assign && pos > 0) {
        const Token& before = tokens[pos - 1];
        const bool adjacent = offsetOf(before) + before.text.size() == offsetOf(t);
        const TokenType b = before.type;
        if (adjacent && (b == TokenType::Plus || b == TokenType::Minus || b == TokenType::Star ||
                         b == TokenType::Slash || b == TokenType::Percent)) {
            const std::string name = pos > 1 && tokens[pos - 2].type == TokenType::Identifier
                                         ? std::string(tokens[pos - 2].text)
                                         : "n";
            hint = "there is no '" + std::string(before.text) + "=': write `" + name + " = " +
                   name + " " + std::string(before.text) + " ...`";
        } else if (adjacent && (b == TokenType::Less || b == TokenType::Greater))
            hint = b == TokenType::Less
                       ? "there is no '<=': for whole numbers write `i < 6` for `i <= 5`, or "
                         "`i < 5 || i == 5` in an `if` or `while`"
                       : "there is no '>=': for whole numbers write `i > 4` for `i >= 5`, or "
                         "`i > 5 || i == 5` in an `if` or `while`";
    }
    throw PlacedError("Parser Error: Unexpected token '" + std::string(t.text) + "' at line " +
                          std::to_string(t.line),
                      offsetOf(t), uint32_t(t.text.size()), errorContext(std::move(hint)));
}

void Parser::enter() {
    if (context.interpreter().stack.exhausted())
        throw RuntimeError("Parser Error: Nesting too deep at line " +
                           std::to_string(current().line));
}

syntax::NodePtr Parser::bounded(syntax::NodePtr node) {
    if (node->depth > maxTreeDepth)
        throw RuntimeError("Parser Error: Nesting too deep at line " +
                           std::to_string(current().line));
    return node;
}

// One left-associative level: operand { op operand }, where op is any of `ops`; with `repeat`
// false at most one operator is taken (a comparison does not chain).
syntax::NodePtr Parser::binaryLevel(syntax::NodePtr (Parser::*operand)(),
                                    std::initializer_list<OpToken> ops, bool repeat) {
    syntax::NodePtr left = (this->*operand)();
    for (;;) {
        auto it = std::find_if(ops.begin(), ops.end(),
                               [&](const OpToken& o) { return o.token == current().type; });
        if (it == ops.end()) break;
        step();
        const int32_t line = left->line;
        const uint64_t offset = left->offset;
        left = syntax::make<syntax::BinOpNode>(it->op, std::move(left), (this->*operand)());
        left->line = line;
        left->offset = offset;
        left = bounded(std::move(left));
        if (!repeat) break;
    }
    return left;
}

// logicalOr -> logicalAnd { "||" logicalAnd }
syntax::NodePtr Parser::logicalOr() {
    return binaryLevel(&Parser::logicalAnd, {{TokenType::OrOr, Op::Or}});
}

// logicalAnd -> comparison { "&&" comparison }
syntax::NodePtr Parser::logicalAnd() {
    return binaryLevel(&Parser::comparison, {{TokenType::AndAnd, Op::And}});
}

// comparison -> expression [ ("==" | "!=" | "<" | ">") expression ]
syntax::NodePtr Parser::comparison() {
    syntax::NodePtr node = binaryLevel(&Parser::expression,
                                       {{TokenType::EqualEqual, Op::Equal},
                                        {TokenType::NotEqual, Op::NotEqual},
                                        {TokenType::Less, Op::Less},
                                        {TokenType::Greater, Op::Greater}},
                                       false);
    if (node->kind == syntax::Kind::BinOp &&
        isComparisonNode(static_cast<const syntax::BinOpNode&>(*node)))
        afterComparison = offsetOf(current());
    return node;
}

// expression -> multiplication { ("+" | "-") multiplication }
syntax::NodePtr Parser::expression() {
    return binaryLevel(&Parser::multiplication,
                       {{TokenType::Plus, Op::Add}, {TokenType::Minus, Op::Sub}});
}

// multiplication -> primary { ("*" | "/" | "%") primary }
syntax::NodePtr Parser::multiplication() {
    return binaryLevel(
        &Parser::primary,
        {{TokenType::Star, Op::Mul}, {TokenType::Slash, Op::Div}, {TokenType::Percent, Op::Mod}});
}

// arguments -> "(" [ expression { "," expression } ] ")"
syntax::NodeList Parser::argumentList() {
    consume(TokenType::LParen);
    syntax::NodeList args;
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
syntax::NodePtr Parser::primary() {
    using namespace syntax;
    enter();
    const Token t = current();
    switch (t.type) {
    case TokenType::Minus: {
        step();
        NodePtr operand = primary();
        auto zero = node<NumberNode>(t, "0");
        return bounded(node<BinOpNode>(t, Op::Sub, std::move(zero), std::move(operand), true));
    }
    case TokenType::Bang: {
        step();
        return bounded(node<NotNode>(t, primary()));
    }
    case TokenType::Number:
        step();
        return node<NumberNode>(t, std::string(t.text));
    case TokenType::StringLiteral:
        step();
        return node<StringNode>(t, std::string(t.text));
    case TokenType::KwTrue:
        step();
        return node<BoolNode>(t, true);
    case TokenType::KwFalse:
        step();
        return node<BoolNode>(t, false);
    case TokenType::Identifier: {
        step();
        if (at(TokenType::LParen)) {
            NodeList args = argumentList();
            return bounded(node<FuncCallNode>(t, std::string(t.text), std::move(args)));
        }
        if (at(TokenType::PlusPlus)) {
            step();
            return node<PostIncNode>(t, std::string(t.text));
        }
        return node<VarAccessNode>(t, std::string(t.text));
    }
    case TokenType::KwRound:
    case TokenType::KwRandom: {
        step();
        NodeList args = argumentList();
        return bounded(node<FuncCallNode>(t, std::string(t.text), std::move(args)));
    }
    case TokenType::KwGet: {
        step();
        consume(TokenType::LParen);
        const Token name = consume(TokenType::Identifier);
        consume(TokenType::Comma);
        NodePtr index = expression();
        consume(TokenType::RParen);
        return bounded(node<ArrayGetNode>(t, std::string(name.text), std::move(index)));
    }
    case TokenType::KwInput:
        step();
        consume(TokenType::LParen);
        consume(TokenType::RParen);
        return node<InputNode>(t);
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
