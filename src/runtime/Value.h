#pragma once
// A runtime value: a type name and a text. Numbers exist only as text between operations; to keep
// that cheap, a value stores its text in the form it came from and writes it out only when asked:
// the plain decimal text of a 32-bit integer as the integer, "true"/"false" as a flag, and a float
// result as the double its six-decimal text reads back as. Every other text is an immutable
// reference-counted byte string, so copying a value never copies its text.
#include "FloatText.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zivorev {

// The type names that behave differently. Any other declared name (a parameter typed with a word
// that is not a type keyword, a global declared with a non-type token) acts like an int and is
// kept as Other.
// "float" and "string" share a bit that no other has, and "string" has one of its own, so that
// one mask over two type names tells what arithmetic applies.
enum class Type : uint8_t { Int = 0, Bool = 1, Void = 2, Other = 3, Float = 4, String = 12 };

Type typeFromName(std::string_view name);

// Shared, immutable once shared; appended in place only while it has a single owner.
struct StrRep {
    uint32_t refs;
    uint32_t size;
    uint32_t capacity;
    char bytes[1]; // size + 1 bytes are used: the text is always NUL-terminated

    static constexpr size_t maxSize = UINT32_MAX - 64; // the longest text a value can hold

    static StrRep* make(std::string_view text, size_t reserve = 0);
};

// Room for the text of an integer, a boolean or a float kept as a double.
using TextBuf = char[sixDecimalBufferSize];

class Value {
public:
    Value() noexcept : head(pack(Type::Void, Rep::Empty, 0)), str(nullptr) {}
    Value(Type t, std::string_view text);
    static Value ofInt(Type t, int32_t n) noexcept { return Value(pack(t, Rep::Int, n)); }
    static Value ofBool(bool b) noexcept { return Value(pack(Type::Bool, Rep::Bool, b ? 1 : 0)); }
    // A float result: the value whose text is formatNumber(x).
    [[gnu::always_inline]] static Value ofFloat(double x) {
        double d;
        if (heldFloat(x, d)) [[likely]]
            return ofHeldFloat(d);
        return ofFloatText(x);
    }
    // The double a float result x is held as, when it is held as a number: x rounded to six
    // decimals, below 2^31 in magnitude. Beyond 2^31 the text path keeps the integer conversion of
    // the text exact and simple; there the rounded value is 2^31 or more as well.
    [[gnu::always_inline]] static bool heldFloat(double x, double& d) noexcept {
        if (!(std::fabs(x) <= sixDecimal::nearLimit)) return false;
        d = std::copysign(sixDecimal::nearMillionths(x) / sixDecimal::million, x);
        return std::fabs(d) < sixDecimal::nearLimit;
    }
    // Becomes the float result x, typed "float" (or, with KeepType, keeping its type name), held
    // as ofFloat holds it: what heldFloat and ofHeldFloat give, in fewer steps. False, with
    // nothing changed, where x is no number held as one (too large, inf or nan) or where the
    // product by 10^6 is an exact tie that only its error decides: ofFloat settles those.
    //
    // r = p rounded to an integer by the bias is the rounding nearMillionths makes for |p| < 2^51
    // when |p - r| < 1/2, and q = r / 10^6 is the held double. Converting q to an integer gives
    // INT32_MIN unless |q| < 2^31, which bounds |p| below 2^51 and |x| below 2^31, so no range
    // test is needed before: a large, infinite or nan x fails one of the two tests. q keeps the
    // sign of x unless r is zero, where a negative x is held as -0, the text "-0".
    template <bool KeepType = false> [[gnu::always_inline]] bool setFloatResult(double x) noexcept {
        const double p = x * sixDecimal::million;
        const double r = (p + sixDecimal::roundingBias) - sixDecimal::roundingBias;
        if (!(std::fabs(p - r) < 0.5)) [[unlikely]]
            return false;
        const double q = r / sixDecimal::million;
        const int32_t n = truncated(q);
        if (n == INT32_MIN) [[unlikely]]
            return false;
        release();
        const uint64_t type = KeepType ? head & typeMask : uint64_t(Type::Float);
        // r is never -0 (adding and taking away the bias gives +0), so neither is q, and an
        // equal comparison tells an integral q.
        if (double(n) == q) {
            if (n == 0 && std::signbit(x)) [[unlikely]] {
                head = type | pack(Type(0), Rep::Float, 0);
                dbl = -0.0;
            } else {
                // An integral result reads as plain integer text.
                head = type | pack(Type(0), Rep::Int, n);
            }
        } else {
            head = type | pack(Type(0), Rep::Float, 0);
            dbl = q;
        }
        return true;
    }
    // Whether two values have the same type name and the same representation, bit for bit.
    bool identical(const Value& o) const noexcept {
        if (head != o.head) return false;
        if (rep() == Rep::Float)
            return std::bit_cast<uint64_t>(dbl) == std::bit_cast<uint64_t>(o.dbl);
        return rep() != Rep::Str || str == o.str;
    }
    // The float result held as d, which heldFloat gave.
    [[gnu::always_inline]] static Value ofHeldFloat(double d) noexcept {
        const auto n = int32_t(d);
        // An integral result reads as plain integer text.
        if (double(n) == d && (n != 0 || !std::signbit(d))) return ofInt(Type::Float, n);
        Value v(pack(Type::Float, Rep::Float, 0));
        v.dbl = d;
        return v;
    }
    static Value voidValue() noexcept { return Value(); }
    // A number typed "float" held as exactly x, which need not be a float result: what a float
    // literal kept as its text reads as. For operands that only ever read the number.
    static Value ofExactDouble(double x) noexcept {
        Value v(pack(Type::Float, Rep::Float, 0));
        v.dbl = x;
        return v;
    }
    // Whether this value keeps a number literal's text (such as "2.0" or "007").
    bool isNumberText() const noexcept {
        return rep() == Rep::Str && (type() == Type::Int || type() == Type::Float);
    }
    // A float literal that keeps its text (such as "0.0"), with the number that text reads as
    // beside it, so that reading it as a number does not convert the text again.
    static Value ofNumberText(std::string_view text, double number);

    Value(const Value& o) noexcept : head(o.head), str(o.str) { retain(); }
    Value(Value&& o) noexcept : head(o.head), str(o.str) {
        o.head = pack(Type::Void, Rep::Empty, 0);
    }
    [[gnu::always_inline]] Value& operator=(const Value& o) noexcept {
        o.retain();
        release();
        head = o.head;
        str = o.str;
        return *this;
    }
    [[gnu::always_inline]] Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            head = o.head;
            str = o.str;
            o.head = pack(Type::Void, Rep::Empty, 0);
        }
        return *this;
    }
    ~Value() { release(); }
    // Becomes the integer n typed t, or the flag b typed "bool".
    void setInt(Type t, int32_t n) noexcept {
        release();
        head = pack(t, Rep::Int, n);
    }
    void setBool(bool b) noexcept {
        release();
        head = pack(Type::Bool, Rep::Bool, b ? 1 : 0);
    }
    // Lets go of a text, becoming the void value; any other value stays as it is.
    void dropText() noexcept {
        if (rep() == Rep::Str) [[unlikely]]
            clear();
    }
    // Becomes the void value, letting go of any text.
    void clear() noexcept {
        release();
        head = pack(Type::Void, Rep::Empty, 0);
    }
    // Exchanges two values whole, with no reference counted: a call puts its parameters in place
    // and back this way.
    friend void swap(Value& a, Value& b) noexcept {
        std::swap(a.head, b.head);
        std::swap(a.str, b.str);
    }

    // Exchanges an argument and its parameter's variable whole, the variable taking the
    // argument's text typed t and the argument the value it hid: how a call binds a parameter.
    friend void bindArgument(Value& argument, Value& variable, Type t) noexcept {
        const uint64_t head = (argument.head & ~typeMask) | uint64_t(t);
        StrRep* const text = argument.str;
        argument.head = variable.head;
        argument.str = variable.str;
        variable.head = head;
        variable.str = text;
    }

    // The type name, as the operators see it.
    Type type() const noexcept { return Type(head & typeMask); }
    void setType(Type t) noexcept { head = (head & ~typeMask) | uint64_t(t); }

    // The value's text. Integers, booleans and floats are written into `buf`; anything else is a
    // view of the shared text, valid while this value lives unchanged.
    std::string_view text(TextBuf& buf) const noexcept {
        if (rep() == Rep::Str) return std::string_view(str->bytes, str->size);
        return heldText(buf);
    }
    std::string data() const;

    // Truth test: the text is exactly "true".
    bool isTrue() const noexcept {
        if (rep() == Rep::Bool) return num() != 0;
        if (rep() != Rep::Str) return false;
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
        if (rep() == Rep::Float) return dbl;
        return slowToDouble();
    }

    // Held as an integer, of any type name.
    bool holdsInt() const noexcept { return rep() == Rep::Int; }
    // The integer behind a value held as one; meaningful only where bothPlainInts or
    // bothComparableInts said so.
    int32_t heldInt() const noexcept { return num(); }
    // Both hold integers, and neither is typed "float" or "string": integer arithmetic applies.
    [[gnu::always_inline]] static bool bothPlainInts(const Value& a, const Value& b) noexcept {
        return ((a.head | b.head) & (repMask | floatOrStringTypes)) == 0;
    }
    // Both hold integers, and not both are typed "string": they compare as numbers.
    [[gnu::always_inline]] static bool bothComparableInts(const Value& a, const Value& b) noexcept {
        return ((a.head | b.head) & repMask) == 0 &&
               !(a.type() == Type::String && b.type() == Type::String);
    }
    // The integer, when this value is one integer arithmetic takes directly: held as an integer
    // and typed neither "float" nor "string".
    bool plainInt(int32_t& out) const noexcept {
        if ((head & (repMask | floatOrStringTypes)) != 0) return false;
        out = num();
        return true;
    }
    // Both held as numbers (integers or floats), read as doubles, where the operator works on
    // doubles: a comparison unless both are typed "string", arithmetic when either is typed
    // "float" and neither "string".
    [[gnu::always_inline]] static bool numericOperands(const Value& l, const Value& r,
                                                       bool comparison, double& a,
                                                       double& b) noexcept {
        const uint64_t both = l.head | r.head;
        if (comparison) {
            if ((both & nonNumericReps) != 0 ||
                (l.type() == Type::String && r.type() == Type::String))
                return false;
        } else {
            // With neither typed "string", the bit only "float" and "string" have marks a float.
            if ((both & (nonNumericReps | stringType)) != 0 || (both & floatOrStringTypes) == 0)
                return false;
        }
        a = l.heldNumber();
        b = r.heldNumber();
        return true;
    }
    bool numeric(double& out) const noexcept {
        if (rep() == Rep::Int) {
            out = double(num());
            return true;
        }
        if (rep() != Rep::Float) return false;
        out = dbl;
        return true;
    }
    // Replaces the text by the integer's, keeping the type name (assignment to a variable).
    [[gnu::always_inline]] void assignInt(int32_t n) noexcept {
        release();
        head = (head & typeMask) | pack(Type(0), Rep::Int, n);
    }
    // Replaces the integer of a value that plainInt said holds one: no text to release, and the
    // type name stays.
    void setHeldInt(int32_t n) noexcept {
        head = (head & 0xffffffffu) | uint64_t(uint32_t(n)) << 32;
    }
    // An element an integer array can keep as a bare integer: typed "int" and held as one.
    bool isPlainInt() const noexcept { return (head & (repMask | typeMask)) == 0; }

    // Appends `tail` to this value's text, in place when this value owns its text alone.
    void appendText(std::string_view tail);

    // Takes o's text and keeps this value's type name (assignment to a variable).
    void assignText(Value&& o) noexcept {
        const uint64_t keep = head & typeMask;
        *this = std::move(o);
        head = (head & ~typeMask) | keep;
    }

    // A marker for "no value here" in tables indexed by name; never seen by scripts.
    static Value absent() noexcept { return Value(pack(Type::Void, Rep::Absent, 0)); }
    bool isAbsent() const noexcept { return rep() == Rep::Absent; }

private:
    // How the text is held. Int must stay 0, so that one mask over two heads tells whether both
    // hold integers.
    enum class Rep : uint8_t { Int = 0, Bool, Str, Empty, Float, Absent };

    // Type, representation and integer share one word, so a value moves as two machine words.
    static constexpr int repShift = 8;
    static constexpr uint64_t typeMask = 0xff;
    static constexpr uint64_t repMask = uint64_t(0xff) << repShift;
    // Set with Rep::Str when the text's number is kept in its StrRep's block, after the text
    // (ofNumberText); copies share both.
    static constexpr uint64_t numberBeside = uint64_t(1) << 16;
    // The one type bit that only "float" and "string" have.
    static constexpr uint64_t floatOrStringTypes = uint64_t(Type::Float) & uint64_t(Type::String);
    // The type bit only "string" has.
    static constexpr uint64_t stringType = uint64_t(Type::String) & ~uint64_t(Type::Float);
    static_assert(stringType != 0 && (uint64_t(Type::Float) & stringType) == 0 &&
                  (uint64_t(Type::Int) & stringType) == 0 &&
                  (uint64_t(Type::Bool) & stringType) == 0 &&
                  (uint64_t(Type::Void) & stringType) == 0 &&
                  (uint64_t(Type::Other) & stringType) == 0);
    static_assert(floatOrStringTypes != 0 && (uint64_t(Type::Int) & floatOrStringTypes) == 0 &&
                  (uint64_t(Type::Bool) & floatOrStringTypes) == 0 &&
                  (uint64_t(Type::Void) & floatOrStringTypes) == 0 &&
                  (uint64_t(Type::Other) & floatOrStringTypes) == 0);
    // The representation bits neither Int nor Float has: clear in a head held as a number.
    static constexpr uint64_t nonNumericReps = repMask & ~(uint64_t(Rep::Float) << repShift);
    static_assert((uint64_t(Rep::Bool) << repShift & nonNumericReps) != 0 &&
                  (uint64_t(Rep::Str) << repShift & nonNumericReps) != 0 &&
                  (uint64_t(Rep::Empty) << repShift & nonNumericReps) != 0 &&
                  (uint64_t(Rep::Absent) << repShift & nonNumericReps) != 0);
    static constexpr uint64_t pack(Type t, Rep r, int32_t n) noexcept {
        return uint64_t(t) | uint64_t(r) << repShift | uint64_t(uint32_t(n)) << 32;
    }
    explicit Value(uint64_t h) noexcept : head(h), str(nullptr) {}
    Rep rep() const noexcept { return Rep((head & repMask) >> repShift); }
    int32_t num() const noexcept { return int32_t(uint32_t(head >> 32)); }
    // q truncated to an integer when |q| < 2^31, else INT32_MIN: what the machine's conversion
    // gives, where it has one that does.
    [[gnu::always_inline]] static int32_t truncated(double q) noexcept {
#if defined(__SSE2__)
        return _mm_cvttsd_si32(_mm_set_sd(q));
#else
        return q > -2147483648.0 && q < 2147483648.0 ? int32_t(q) : INT32_MIN;
#endif
    }
    // The number of a value held as an integer or a float.
    double heldNumber() const noexcept {
        if (rep() == Rep::Int) [[unlikely]]
            return double(num());
        return dbl;
    }

    [[gnu::always_inline]] void retain() const noexcept {
        if (rep() == Rep::Str) ++str->refs;
    }
    [[gnu::always_inline]] void release() noexcept {
        if (rep() == Rep::Str && --str->refs == 0) std::free(str);
    }
    std::string_view heldText(TextBuf& buf) const noexcept;
    int32_t slowToInt() const;
    [[gnu::noinline]] static Value ofFloatText(double x);
    double slowToDouble() const;

    uint64_t head;
    union {
        StrRep* str; // Rep::Str: never null (the empty text is Rep::Empty)
        double dbl;  // Rep::Float
    };
};

// v.toInt() or v.toDouble(); a failed conversion becomes a ConversionError naming `who` (an
// operator or a built-in) and the value's text. Only slow paths convert, so the handler costs
// nothing where it matters.
int32_t toIntFor(const Value& v, const char* who);
double toDoubleFor(const Value& v, const char* who);

// printf "%f" in the "C" locale, then trailing zeros and a trailing point removed.
std::string formatNumber(double x);

// The conversions on a bare text, as the Value members do them.
int32_t textToInt(std::string_view text);
double textToDouble(const char* nulTerminated);

} // namespace zivorev
