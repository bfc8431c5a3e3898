#pragma once
// Helpers shared by the parts of the walk (Walker.cpp, WalkExpressions.cpp, WalkChecks.cpp).
#include "Shape.h"

#include "Lexer.h"
#include "runtime/Stack.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zivorev::check::walk {

// Thrown when the walk meets what it does not follow (a tree it does not expect, nesting deeper
// than its guard); it gives up rather than guess.
struct Abort {};

// Deeper than any tree the parser builds; a guard, not a limit anyone meets.
inline constexpr size_t maxDepth = 400000;

inline bool isTypeKeyword(TokenType t) {
    return t == TokenType::KwInt || t == TokenType::KwFloat || t == TokenType::KwString ||
           t == TokenType::KwBool || t == TokenType::KwVoid;
}

inline unsigned bit(Ty ty) {
    return 1u << unsigned(ty);
}

inline std::string quoted(std::string_view name) {
    std::string text(1, '\'');
    text += name;
    text += '\'';
    return text;
}

inline std::string plural(size_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// What the built-ins yield, as far as the checks care.
inline Shape builtinResult(std::string_view name) {
    if (name == "round" || name == "random" || name == "str_to_int") return intShape();
    if (name == "str_contains") return boolShape();
    if (name == "print" || name == "vok") return {Ty::Void, Tx::Empty, {}, {}};
    // The names stand in a tree that goes: the shape keeps the table's.
    if (name == "read_file") return {Ty::String, Tx::Unknown, {}, {}, false, "read_file"};
    if (name == "http_get") return {Ty::String, Tx::Unknown, {}, {}, false, "http_get"};
    if (name == "json_get") return {Ty::String, Tx::Unknown, {}, {}};
    return {};
}

struct Level {
    Level(size_t& depth, const StackGuard& stack) : depth(depth) {
        if (++depth > maxDepth || stack.exhausted()) {
            --depth;
            throw Abort{};
        }
    }
    ~Level() { --depth; }
    size_t& depth;
};

} // namespace zivorev::check::walk
