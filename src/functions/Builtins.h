#pragma once
// The fixed table of built-in functions. A row answers a call when both its name and its argument
// count match; calls no row answers go to user-defined functions.
#include "runtime/Context.h"
#include "runtime/Value.h"

#include <string_view>
#include <vector>

namespace zivorev {

// A built-in on its arguments, evaluated already, in order; it may take them over.
using BuiltinFn = Value (*)(Value* args, Context& ctx);

struct BuiltinRow {
    std::string_view name;
    size_t argCount;
    BuiltinFn fn;
};

// The first row matching `name` and `argCount`, in table order; null when none does.
BuiltinFn findBuiltin(std::string_view name, size_t argCount);

// The names of the table, in table order, for suggestions.
std::vector<std::string_view> builtinNames();

} // namespace zivorev
