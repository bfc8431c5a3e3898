/*
 * Walks expressions by recursive descent, one method per precedence level from logicalOr() down to
 * primary(), and hands back the Shape of the value instead of a tree. The levels share pos: each
 * one consumes the tokens it knows and leaves the next for its caller to judge. Arithmetic and
 * comparison operators go to the checks together with both operand shapes. A token that cannot
 * start a primary throws Abort.
 */
#include "Walker.h"

#include "WalkSupport.h"

namespace zivorev::check {

using namespace walk;

// logicalOr -> logicalAnd { "||" logicalAnd }
Shape Walker::logicalOr() {
    Shape left = logicalAnd();
    while (type() == TT::OrOr) {
        step();
        logicalAnd();
        // The operand shapes are dropped once an operator is met; without one, the single
        // operand's shape passes through unchanged.
        left = boolShape();
    }
    return left;
}

// logicalAnd -> comparison { "&&" comparison }
Shape Walker::logicalAnd() {
    Shape left = comparison();
    while (type() == TT::AndAnd) {
        step();
        comparison();
        left = boolShape();
    }
    return left;
}

// comparison -> additive [ ("==" | "!=" | "<" | ">") additive ]
Shape Walker::comparison() {
    Shape left = additive();
    const TT t = type();
    // At most one comparison is taken: in a < b < c the second < is left to the callers, where
    // expect() throws Abort.
    if (t != TT::EqualEqual && t != TT::NotEqual && t != TT::Less && t != TT::Greater) return left;
    const Token& op = cur();
    step();
    const Shape right = additive();
    compare(op, left, right);
    return boolShape();
}

// additive -> multiplication { ("+" | "-") multiplication }
Shape Walker::additive() {
    Shape left = multiplication();
    while (type() == TT::Plus || type() == TT::Minus) {
        // op refers to the token itself, so it still means the operator after step() has moved on.
        const Token& op = cur();
        step();
        const Shape right = multiplication();
        // Folds to the left: 7 - 2 + 1 checks 7 - 2 first, then that result + 1.
        left = arithmetic(op, left, right);
    }
    return left;
}

// multiplication -> primary { ("*" | "/" | "%") primary }
Shape Walker::multiplication() {
    Shape left = primary();
    while (type() == TT::Star || type() == TT::Slash || type() == TT::Percent) {
        const Token& op = cur();
        step();
        const Shape right = primary();
        left = arithmetic(op, left, right);
    }
    return left;
}

Shape Walker::primary() {
    Level level(depth);
    const Token& t = cur();
    switch (t.type) {
    case TT::Minus: {
        step();
        const Shape operand = primary();
        // Negation is checked as 0 - operand. The operand is a primary, so -a * b is walked as (0
        // - a) * b.
        return arithmetic(t, {Ty::Int, Tx::Exact, "0", {}}, operand);
    }
    case TT::Bang:
        step();
        primary();
        return boolShape();
    case TT::Number: {
        step();
        const std::string_view text = tokenText(t);
        const bool isFloat = text.find('.') != std::string_view::npos;
        return {isFloat ? Ty::Float : Ty::Int, Tx::Exact, text, {}};
    }
    case TT::StringLiteral:
        step();
        return {Ty::String, Tx::Exact, tokenText(t), {}};
    case TT::KwTrue:
    case TT::KwFalse:
        step();
        return boolShape();
    case TT::Identifier: {
        const std::string_view name = tokenText(t);
        step();
        if (type() == TT::LParen) {
            const size_t args = arguments();
            return call(name, args, t.line);
        }
        if (type() == TT::PlusPlus) {
            const Token& op = cur();
            step();
            increment(name, op);
            return intShape();
        }
        return read(name, t.line);
    }
    case TT::KwRound:
    case TT::KwRandom: {
        step();
        const size_t args = arguments();
        return call(tokenText(t), args, t.line);
    }
    case TT::KwGet: {
        step();
        expect(TT::LParen);
        const std::string_view name = take(TT::Identifier);
        array(name, t.line);
        expect(TT::Comma);
        const Token& at = cur();
        index(additive(), at);
        expect(TT::RParen);
        return {};
    }
    case TT::KwInput:
        step();
        expect(TT::LParen);
        expect(TT::RParen);
        // Marks every open loop of this function body, not just the innermost. f(input()) sets
        // handsOn, while x = input() sets reads.
        for (Loop& loop : loops)
            (argumentDepth > 0 ? loop.handsOn : loop.reads) = true;
        return {Ty::String, Tx::Unknown, {}, {}, true};
    case TT::LParen: {
        step();
        Shape inner = additive();
        expect(TT::RParen);
        return inner;
    }
    default:
        throw Abort{};
    }
}

size_t Walker::arguments() {
    expect(TT::LParen);
    // A depth rather than a flag, since calls nest: in f(g(a), input()) the walk is still inside
    // f's arguments after g's have ended.
    ++argumentDepth;
    size_t count = 0;
    if (type() != TT::RParen) {
        additive();
        count = 1;
        while (type() == TT::Comma) {
            step();
            additive();
            ++count;
        }
    }
    --argumentDepth;
    expect(TT::RParen);
    return count;
}

} // namespace zivorev::check
