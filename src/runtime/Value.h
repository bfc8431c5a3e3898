#pragma once
// A runtime value: a type name and a text. Numbers exist only as text between operations; to keep
// that cheap, a value whose text is the plain decimal form of a 32-bit integer stores the integer
// and writes the text on demand, and "true"/"false" are stored as a flag. Every other text is an
// immutable reference-counted byte string, so copying a value never copies its text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace zivorev {

// The type names that behave differently. Any other declared name (a parameter typed with a word
// that is not a type keyword, a global declared with a non-type token) acts like an int and is
// kept as Other.
enum class Type : uint8_t { Int, Float, String, Bool, Void, Other };

std::string_view typeName(Type t);
Type typeFromName(std::string_view name);

// Shared, immutable once shared; appended in place only while it has a single owner.
struct StrRep {
    uint32_t refs;
    uint32_t size;
    uint32_t capacity;
    char bytes[1]; // size + 1 bytes are used: the text is always NUL-terminated

    static StrRep* make(std::string_view text, size_t reserve = 0);
};

class Value {
public:
    Value() noexcept : type(Type::Void), rep(Rep::Str), num(0), str(nullptr) {}
    Value(Type t, std::string_view text);
    static Value ofInt(Type t, int32_t n) noexcept { return Value(t, Rep::Int, n); }
    static Value ofBool(bool b) noexcept { return Value(Type::Bool, Rep::Bool, b ? 1 : 0); }
    static Value ofString(Type t, std::string_view text) { return Value(t, text); }
    static Value voidValue() noexcept { return Value(); }

    Value(const Value& o) noexcept : type(o.type), rep(o.rep), num(o.num), str(o.str) { retain(); }
    Value(Value&& o) noexcept : type(o.type), rep(o.rep), num(o.num), str(o.str) {
        o.rep = Rep::Int;
        o.str = nullptr;
    }
    Value& operator=(const Value& o) noexcept {
        if (this != &o) {
            if (o.str) ++o.str->refs;
            release();
            type = o.type;
            rep = o.rep;
            num = o.num;
            str = o.str;
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            type = o.type;
            rep = o.rep;
            num = o.num;
            str = o.str;
            o.rep = Rep::Int;
            o.str = nullptr;
        }
        return *this;
    }
    ~Value() { release(); }

    Type type;

    // The value's text. Integers and booleans are written into `buf`; anything else is a view
    // of the shared text, valid while this value lives unchanged.
    std::string_view text(char (&buf)[16]) const noexcept;
    std::string data() const;

    // Keeps the text, replaces the type name (declarations and parameter binding).
    Value withType(Type t) const noexcept {
        Value v(*this);
        v.type = t;
        return v;
    }

    // Truth test: the text is exactly "true".
    bool isTrue() const noexcept {
        if (rep == Rep::Bool) return num != 0;
        if (rep == Rep::Int || !str) return false;
        return str->size == 4 && std::memcmp(str->bytes, "true", 4) == 0;
    }

    // Integer conversion (strtol base 10, then the 32-bit range): throws invalid_argument or
    // out_of_range carrying "stoi".
    int32_t toInt() const {
        if (rep == Rep::Int) return num;
        return slowToInt();
    }
    // Floating conversion (strtod): throws invalid_argument or out_of_range carrying "stod".
    double toDouble() const {
        if (rep == Rep::Int) return double(num);
        return slowToDouble();
    }

    // The integer behind a text that is the plain decimal form of a 32-bit integer.
    bool holdsInt() const noexcept { return rep == Rep::Int; }
    int32_t heldInt() const noexcept { return num; }

    // Appends `tail` to this value's text, in place when this value owns its text alone.
    void appendText(std::string_view tail);
    size_t textSize() const noexcept;

private:
    enum class Rep : uint8_t { Int, Bool, Str };
    Value(Type t, Rep r, int32_t n) noexcept : type(t), rep(r), num(n), str(nullptr) {}

    void retain() noexcept {
        if (str) ++str->refs;
    }
    void release() noexcept {
        if (str && --str->refs == 0) std::free(str);
    }
    int32_t slowToInt() const;
    double slowToDouble() const;

    Rep rep;
    int32_t num;
    StrRep* str; // Rep::Str only; null is the empty text
};

// printf "%f" in the "C" locale, then trailing zeros and a trailing point removed.
std::string formatNumber(double x);
// Plain decimal text of a 32-bit integer.
std::string intText(int32_t n);

// The conversions on a bare text, as the Value members do them.
int32_t textToInt(std::string_view text);
double textToDouble(const char* nulTerminated);

} // namespace zivorev
