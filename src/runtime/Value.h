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
// The numbers are chosen so that one mask tells whether either of two values is a float or a
// string.
enum class Type : uint8_t { Int = 0, Bool = 1, Void = 2, Other = 3, Float = 0x10, String = 0x20 };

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
    Value() noexcept : head(pack(Type::Void, Rep::Str, 0)), str(nullptr) {}
    Value(Type t, std::string_view text);
    static Value ofInt(Type t, int32_t n) noexcept { return Value(pack(t, Rep::Int, n)); }
    static Value ofBool(bool b) noexcept { return Value(pack(Type::Bool, Rep::Bool, b ? 1 : 0)); }
    static Value voidValue() noexcept { return Value(); }

    Value(const Value& o) noexcept : head(o.head), str(o.str) { retain(); }
    Value(Value&& o) noexcept : head(o.head), str(o.str) { o.str = nullptr; }
    Value& operator=(const Value& o) noexcept {
        if (o.str) ++o.str->refs;
        release();
        head = o.head;
        str = o.str;
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            head = o.head;
            str = o.str;
            o.str = nullptr;
        }
        return *this;
    }
    ~Value() { release(); }

    // The type name, as the operators see it.
    Type type() const noexcept { return Type(head & 0xff); }
    void setType(Type t) noexcept { head = (head & ~uint64_t(0xff)) | uint64_t(t); }

    // The value's text. Integers and booleans are written into `buf`; anything else is a view
    // of the shared text, valid while this value lives unchanged.
    std::string_view text(char (&buf)[16]) const noexcept;
    std::string data() const;

    // Truth test: the text is exactly "true".
    bool isTrue() const noexcept {
        if (rep() == Rep::Bool) return num() != 0;
        if (rep() == Rep::Int || !str) return false;
        return str->size == 4 && std::memcmp(str->bytes, "true", 4) == 0;
    }

    // Integer conversion (strtol base 10, then the 32-bit range): throws invalid_argument or
    // out_of_range carrying "stoi".
    int32_t toInt() const {
        if (rep() == Rep::Int) return num();
        return slowToInt();
    }
    // Floating conversion (strtod): throws invalid_argument or out_of_range carrying "stod".
    double toDouble() const {
        if (rep() == Rep::Int) return double(num());
        return slowToDouble();
    }

    // The integer behind a text that is the plain decimal form of a 32-bit integer.
    bool holdsInt() const noexcept { return rep() == Rep::Int; }
    int32_t heldInt() const noexcept { return num(); }
    // Both hold integers, and neither is typed "float" or "string": integer arithmetic applies.
    static bool bothPlainInts(const Value& a, const Value& b) noexcept {
        return ((a.head | b.head) & 0xff30) == 0;
    }
    // Both hold integers, and not both are typed "string": they compare as numbers.
    static bool bothComparableInts(const Value& a, const Value& b) noexcept {
        return ((a.head | b.head) & 0xff00) == 0 && ((a.head & b.head) & 0x20) == 0;
    }

    // Appends `tail` to this value's text, in place when this value owns its text alone.
    void appendText(std::string_view tail);

    // Takes o's text and keeps this value's type name (assignment to a variable).
    void assignText(Value&& o) noexcept {
        const uint64_t keep = head & 0xff;
        *this = std::move(o);
        head = (head & ~uint64_t(0xff)) | keep;
    }

    // A marker for "no value here" in tables indexed by name; never seen by scripts.
    static Value absent() noexcept { return Value(pack(Type::Void, Rep::Absent, 0)); }
    bool isAbsent() const noexcept { return rep() == Rep::Absent; }

private:
    enum class Rep : uint8_t { Int = 0, Bool, Str, Absent }; // Int must stay 0: see bothPlainInts

    // Type, representation and integer share one word, so a value moves as two machine words.
    static constexpr uint64_t pack(Type t, Rep r, int32_t n) noexcept {
        return uint64_t(t) | uint64_t(r) << 8 | uint64_t(uint32_t(n)) << 32;
    }
    explicit Value(uint64_t h) noexcept : head(h), str(nullptr) {}
    Rep rep() const noexcept { return Rep((head >> 8) & 0xff); }
    int32_t num() const noexcept { return int32_t(uint32_t(head >> 32)); }

    void retain() noexcept {
        if (str) ++str->refs;
    }
    void release() noexcept {
        if (str && --str->refs == 0) std::free(str);
    }
    int32_t slowToInt() const;
    double slowToDouble() const;

    uint64_t head;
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
