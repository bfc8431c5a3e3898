#include "Builtins.h"

#include "Interpreter.h"
#include "functions/Input.h"
#include "functions/Network.h"
#include "functions/Output.h"
#include "runtime/Error.h"

#include <cmath>
#include <memory>
#include <random>

namespace zivorev {

namespace {

Value print(Value* args, Context&) {
    const Value& v = args[0];
    TextBuf buf;
    writeLine(v.text(buf));
    return Value::voidValue();
}

Value roundFn(Value* args, Context&) {
    const double d = std::round(toDoubleFor(args[0], "round()")); // halves away from zero
    if (!(d >= -2147483648.0 && d <= 2147483647.0))
        throw RuntimeError("Runtime Error: round() argument out of range");
    return Value::ofInt(Type::Int, int32_t(d));
}

Value randomFn(Value* args, Context&) {
    const int32_t lo = toIntFor(args[0], "random()");
    const int32_t hi = toIntFor(args[1], "random()");
    if (lo > hi) throw RuntimeError("Runtime Error: random() lower bound greater than upper bound");
    // One generator for the whole process, seeded once from the system's random source.
    static std::mt19937 generator([] {
        std::random_device source;
        return static_cast<std::mt19937::result_type>(source());
    }());
    std::uniform_int_distribution<int32_t> range(lo, hi);
    return Value::ofInt(Type::Int, range(generator));
}

Value vok(Value*, Context&) {
    writeLine("ZivOrev");
    return Value::voidValue();
}

Value readFileFn(Value* args, Context& ctx) {
    const Value& name = args[0];
    if (name.type() != Type::String) throw RuntimeError("read_file() requires string filename");
    return readFirstMeaningfulLine(name.data(), ctx.interpreter().sandbox);
}

Value httpGetFn(Value* args, Context& ctx) {
    const Value& url = args[0];
    if (url.type() != Type::String) throw RuntimeError("http_get() requires string URL");
    if (!ctx.interpreter().sandbox.processesAllowed())
        return Value(Type::String, std::string_view());
    return Value(Type::String, httpGet(url.data()));
}

Value jsonGetFn(Value* args, Context&) {
    const Value& text = args[0];
    const Value& key = args[1];
    TextBuf tb, kb;
    return Value(Type::String, jsonGet(text.text(tb), key.text(kb)));
}

Value strContains(Value* args, Context&) {
    const Value& text = args[0];
    const Value& part = args[1];
    TextBuf tb, pb;
    return Value::ofBool(text.text(tb).find(part.text(pb)) != std::string_view::npos);
}

Value strToInt(Value* args, Context&) {
    const Value& v = args[0];
    if (v.type() != Type::String) return Value::ofInt(Type::Int, 0);
    try {
        return Value::ofInt(Type::Int, v.toInt());
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    return Value::ofInt(Type::Int, 0);
}

// ORDER BUILTIN: the first matching row wins.
constexpr BuiltinRow table[] = {
    {"print", 1, print},          {"round", 1, roundFn},
    {"random", 2, randomFn},      {"vok", 0, vok},
    {"read_file", 1, readFileFn}, {"http_get", 1, httpGetFn},
    {"json_get", 2, jsonGetFn},   {"str_contains", 2, strContains},
    {"str_to_int", 1, strToInt},
};

} // namespace

// "random" with one argument finds no row and gives null, although the name is in the table.
BuiltinFn findBuiltin(std::string_view name, size_t argCount) {
    for (const BuiltinRow& row : table)
        if (row.name == name && row.argCount == argCount) return row.fn;
    return nullptr;
}

std::vector<std::string_view> builtinNames() {
    std::vector<std::string_view> names;
    for (const BuiltinRow& row : table)
        names.push_back(row.name);
    return names;
}

} // namespace zivorev
