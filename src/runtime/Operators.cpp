#include "Operators.h"

#include "Error.h"

namespace zivorev {

void divisionByZero(Op op) {
    throw RuntimeError(op == Op::Div ? "Runtime Error: Division by zero"
                                     : "Runtime Error: Modulo by zero");
}

namespace ops {

Value binaryAny(Op op, const Value& l, const Value& r, Value* owned) {
    return withOp(op, [&](auto o) { return binary<o()>(l, r, owned); });
}

int32_t slowIncrement(Value& slot) {
    const int32_t n = toIntFor(slot, "'++'");
    slot = Value::ofInt(slot.type(), wrap(int64_t(n) + 1));
    return n;
}

} // namespace ops

} // namespace zivorev
