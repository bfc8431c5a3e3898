#pragma once
// The fixed table of built-in functions. A row answers a call when both its name and its argument
// count match; calls no row answers go to user-defined functions.
#include "runtime/Node.h"

#include <string_view>

namespace zivorev {

using BuiltinFn = Value (*)(NodeList& args, Context& ctx);

struct BuiltinRow {
    std::string_view name;
    size_t argCount;
    BuiltinFn fn;
};

// The first row matching `name` and `argCount`, in table order; null when none does.
BuiltinFn findBuiltin(std::string_view name, size_t argCount);

} // namespace zivorev
