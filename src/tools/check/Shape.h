#pragma once
// What the checker knows, before running anything, about the value an expression yields: its type
// name and whether its text converts to a number. Unknown means "could be anything", so a check
// built on shapes only speaks when the outcome is certain.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zivorev::check {

enum class Ty : unsigned char { Unknown, Int, Float, String, Bool, Void, Other };

enum class Tx : unsigned char {
    Unknown,
    Exact,   // the text is `text` (a literal)
    Boolean, // "true" or "false"
    Integer, // an integer the runtime computed: converts both ways
    Empty,   // the empty text of a void value
};

struct Shape {
    Ty ty = Ty::Unknown;
    Tx tx = Tx::Unknown;
    std::string_view text;  // with Tx::Exact
    std::string_view name;  // the variable the value was read from, if any
    bool fromInput = false; // the value input() gave
    std::string_view readBy =
        {}; // "input()", "read_file" or "http_get" for a text read from outside
};

inline Shape boolShape() {
    return {Ty::Bool, Tx::Boolean, {}, {}};
}
inline Shape intShape() {
    return {Ty::Int, Tx::Integer, {}, {}};
}

enum class Conversion { Stoi, Stod };

// True when converting a value of this shape must fail.
bool mustFail(const Shape& shape, Conversion conversion);

// The integer that the interpreter's integer conversion reads from a known text, if it reads one.
std::optional<int64_t> integerOf(const Shape& shape);

// The value in words, for messages: "the bool 'ok'", "the text \"abc\"".
std::string describe(const Shape& shape);

// The type a declaration's type word gives a variable ("integer" gives Other).
Ty typeOfWord(std::string_view word);

} // namespace zivorev::check
