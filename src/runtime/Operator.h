#pragma once
// The binary operators, as the parser hands them to the operator nodes.
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace zivorev {

enum class Op : uint8_t { Add, Sub, Mul, Div, Mod, Equal, NotEqual, Less, Greater, And, Or };

constexpr bool isArithmetic(Op op) {
    return op <= Op::Mod;
}
constexpr bool isComparison(Op op) {
    return op >= Op::Equal && op <= Op::Greater;
}

// Calls `f` with `op` as a compile-time constant (a std::integral_constant<Op, ...>), so that code
// specialised per operator is chosen in one place.
template <typename F> decltype(auto) withOp(Op op, F&& f) {
    switch (op) {
    case Op::Add:
        return f(std::integral_constant<Op, Op::Add>());
    case Op::Sub:
        return f(std::integral_constant<Op, Op::Sub>());
    case Op::Mul:
        return f(std::integral_constant<Op, Op::Mul>());
    case Op::Div:
        return f(std::integral_constant<Op, Op::Div>());
    case Op::Mod:
        return f(std::integral_constant<Op, Op::Mod>());
    case Op::Equal:
        return f(std::integral_constant<Op, Op::Equal>());
    case Op::NotEqual:
        return f(std::integral_constant<Op, Op::NotEqual>());
    case Op::Less:
        return f(std::integral_constant<Op, Op::Less>());
    case Op::Greater:
        return f(std::integral_constant<Op, Op::Greater>());
    case Op::And:
        return f(std::integral_constant<Op, Op::And>());
    case Op::Or:
        break;
    }
    return f(std::integral_constant<Op, Op::Or>());
}

constexpr std::string_view lexeme(Op op) {
    constexpr std::string_view texts[] = {
        "+", "-", "*", "/", "%", "==", "!=", "<", ">", "&&", "||"};
    return texts[int(op)];
}

} // namespace zivorev
