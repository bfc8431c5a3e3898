#include "Shape.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace zivorev::check {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol base 10 and the 32-bit range, as the interpreter's integer conversion: empty when that
// fails.
std::optional<int64_t> stoiValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) return -value;
    if (value > 2147483647LL) return std::nullopt;
    return value;
}

bool stoiFails(std::string_view text) {
    return !stoiValue(text);
}

// strtod in the "C" locale, failing on no conversion and on a range error.
bool stodFails(std::string_view text) {
    // strtod needs a terminated string, which a view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno only on an error, so an old value must be cleared first. "1e999" then
    // fails as out of range.
    errno = 0;
    std::strtod(copy.c_str(), &end);
    return end == copy.c_str() || errno == ERANGE;
}

std::string_view typeWord(Ty ty) {
    switch (ty) {
    case Ty::Int:
        return "int";
    case Ty::Float:
        return "float";
    case Ty::String:
        return "string";
    case Ty::Bool:
        return "bool";
    case Ty::Void:
        return "void";
    default:
        return "";
    }
}

} // namespace

// False means only that failure is not certain: an Unknown text may still fail when the script
// runs.
bool mustFail(const Shape& shape, Conversion conversion) {
    switch (shape.tx) {
    case Tx::Boolean:
    case Tx::Empty:
        return true;
    case Tx::Exact:
        return conversion == Conversion::Stoi ? stoiFails(shape.text) : stodFails(shape.text);
    default:
        return false;
    }
}

std::optional<int64_t> integerOf(const Shape& shape) {
    if (shape.tx != Tx::Exact) return std::nullopt;
    return stoiValue(shape.text);
}

std::string describe(const Shape& shape) {
    std::string words;
    if (!shape.name.empty()) {
        words = "the ";
        const std::string_view type = typeWord(shape.ty);
        if (!type.empty()) words += std::string(type) + " ";
        words += '\'';
        words += shape.name;
        words += '\'';
        if (shape.tx == Tx::Boolean) words += " (true or false)";
        if (shape.tx == Tx::Exact) words += " (its text is \"" + std::string(shape.text) + "\")";
        return words;
    }
    switch (shape.tx) {
    case Tx::Exact:
        words = shape.ty == Ty::String ? "the text \"" : "the number ";
        words += shape.text;
        if (shape.ty == Ty::String) words += '"';
        return words;
    case Tx::Boolean:
        return "a bool (true or false)";
    case Tx::Empty:
        return "the empty text of a void result";
    default:
        return "a value";
    }
}

// An unlisted word gives Other, not Unknown, so arithmetic and compare treat the operand as having
// a known type that is not a string.
Ty typeOfWord(std::string_view word) {
    if (word == "int") return Ty::Int;
    if (word == "float") return Ty::Float;
    if (word == "string") return Ty::String;
    if (word == "bool") return Ty::Bool;
    if (word == "void") return Ty::Void;
    return Ty::Other;
}

} // namespace zivorev::check
