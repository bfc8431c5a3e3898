#pragma once
// The binary operators, as the parser hands them to the operator nodes.
#include <cstdint>
#include <string_view>

namespace zivorev {

enum class Op : uint8_t { Add, Sub, Mul, Div, Mod, Equal, NotEqual, Less, Greater, And, Or };

constexpr bool isArithmetic(Op op) {
    return op <= Op::Mod;
}
constexpr bool isComparison(Op op) {
    return op >= Op::Equal && op <= Op::Greater;
}

constexpr std::string_view lexeme(Op op) {
    constexpr std::string_view texts[] = {
        "+", "-", "*", "/", "%", "==", "!=", "<", ">", "&&", "||"};
    return texts[int(op)];
}

} // namespace zivorev
