#include "Value.h"

#include "Error.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace zivorev {

namespace {

constexpr Type namedTypes[] = {Type::Int, Type::Float, Type::String, Type::Bool, Type::Void};
constexpr std::string_view typeNames[] = {"int", "float", "string", "bool", "void"};

bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// True when `text` is exactly what intText would write for some 32-bit integer.
bool canonicalInt(std::string_view text, int32_t& out) {
    size_t i = 0;
    const bool neg = !text.empty() && text[0] == '-';
    if (neg) i = 1;
    const size_t digits = text.size() - i;
    if (digits == 0 || digits > 10) return false;
    // Writing the integer back must give the same text, so "007" and "-0" are refused and stay
    // strings.
    if (text[i] == '0' && (digits > 1 || neg)) return false;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// Room set aside for a text that is being appended to: half its size, so that appending piece by
// piece seldom copies it, but no more than 8 MiB, which a long text held by a variable keeps for
// ever and which counts as used under a limit on the address space.
size_t growthRoom(size_t size) {
    constexpr size_t most = size_t(8) << 20;
    return size / 2 < most ? size / 2 : most;
}

// A copy of `text` with room for `total` bytes and more to grow into. The room is only worth
// having while memory is plentiful; where it is short (under a limit on the address space) the
// copy takes just `total`.
StrRep* makeWithRoom(std::string_view text, size_t total) {
    try {
        return StrRep::make(text, total + growthRoom(total));
    } catch (const std::bad_alloc&) {
        return StrRep::make(text, total);
    }
}

} // namespace

Type typeFromName(std::string_view name) {
    for (size_t i = 0; i < 5; ++i)
        if (typeNames[i] == name) return namedTypes[i];
    return Type::Other;
}

// The new block starts with one reference, which belongs to the caller. `reserve` is a minimum
// capacity: three bytes of text with a reserve of 32 give size 3 and capacity 32, plus one byte
// for the NUL. The limit is checked first because size and capacity are kept in 32 bits.
StrRep* StrRep::make(std::string_view text, size_t reserve) {
    size_t cap = text.size() > reserve ? text.size() : reserve;
    if (cap > StrRep::maxSize) throw std::bad_alloc();
    auto* s = static_cast<StrRep*>(std::malloc(offsetof(StrRep, bytes) + cap + 1));
    if (!s) throw std::bad_alloc();
    s->refs = 1;
    s->size = uint32_t(text.size());
    s->capacity = uint32_t(cap);
    if (!text.empty()) std::memcpy(s->bytes, text.data(), text.size());
    s->bytes[text.size()] = '\0';
    return s;
}

Value::Value(Type t, std::string_view text) : head(pack(t, Rep::Empty, 0)), str(nullptr) {
    int32_t n;
    if (canonicalInt(text, n)) {
        head = pack(t, Rep::Int, n);
    } else if (text == "true" || text == "false") {
        head = pack(t, Rep::Bool, text[0] == 't');
    } else if (!text.empty()) {
        str = StrRep::make(text);
        head = pack(t, Rep::Str, 0);
    }
}

namespace {

// Where ofNumberText keeps the number: the first multiple of 8 bytes past the text's NUL.
size_t numberOffset(size_t textSize) {
    const size_t end = offsetof(StrRep, bytes) + textSize + 1;
    return (end + alignof(double) - 1) / alignof(double) * alignof(double);
}

} // namespace

Value Value::ofNumberText(std::string_view text, double number) {
    StrRep* s =
        StrRep::make(text, numberOffset(text.size()) + sizeof number - offsetof(StrRep, bytes) - 1);
    s->capacity = uint32_t(text.size());
    std::memcpy(reinterpret_cast<char*>(s) + numberOffset(text.size()), &number, sizeof number);
    Value v(pack(Type::Float, Rep::Str, 0) | numberBeside);
    v.str = s;
    return v;
}

Value Value::ofFloatText(double x) {
    return Value(Type::Float, formatNumber(x));
}

std::string_view Value::heldText(TextBuf& buf) const noexcept {
    switch (rep()) {
    case Rep::Int: {
        auto r = std::to_chars(buf, buf + sizeof buf, num());
        return std::string_view(buf, size_t(r.ptr - buf));
    }
    case Rep::Bool:
        return num() ? std::string_view("true") : std::string_view("false");
    case Rep::Float:
        return std::string_view(buf, writeSixDecimal(dbl, buf));
    case Rep::Str:
        return std::string_view(str->bytes, str->size);
    case Rep::Empty:
    case Rep::Absent:
        break;
    }
    return std::string_view();
}

std::string Value::data() const {
    TextBuf buf;
    return std::string(text(buf));
}

void Value::appendText(std::string_view tail) {
    if (rep() != Rep::Str || str->refs != 1) {
        TextBuf buf;
        std::string_view current = text(buf);
        const size_t total = current.size() + tail.size();
        StrRep* fresh = total < 32 ? StrRep::make(current, 32) : makeWithRoom(current, total);
        release();
        str = fresh;
        head = pack(type(), Rep::Str, 0);
    } else if (size_t(str->size) + tail.size() > str->capacity) {
        const size_t total = size_t(str->size) + tail.size();
        if (total > StrRep::maxSize) throw std::bad_alloc();
        size_t cap = total + growthRoom(total);
        if (cap > StrRep::maxSize) cap = total;
        auto* grown = static_cast<StrRep*>(std::realloc(str, offsetof(StrRep, bytes) + cap + 1));
        if (!grown && cap > total) {
            cap = total;
            grown = static_cast<StrRep*>(std::realloc(str, offsetof(StrRep, bytes) + cap + 1));
        }
        if (!grown) throw std::bad_alloc();
        str = grown;
        str->capacity = uint32_t(cap);
        // A number kept after the text (whose capacity ends there) is no longer its own.
        head &= ~numberBeside;
    }
    if (!tail.empty()) std::memcpy(str->bytes + str->size, tail.data(), tail.size());
    str->size += uint32_t(tail.size());
    str->bytes[str->size] = '\0';
}

int32_t textToInt(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    bool neg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    const size_t start = i;
    int64_t v = 0;
    bool overflow = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!overflow) {
            v = v * 10 + (text[i] - '0');
            // 2147483648 is let through because a minus sign makes it the lowest 32-bit integer;
            // the range check below refuses it without one. Past that, further digits are skipped
            // but not added, so v stays small.
            if (v > int64_t(INT32_MAX) + 1) overflow = true;
        }
    }
    if (i == start) throw std::invalid_argument("stoi");
    if (neg) v = -v;
    if (overflow || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("stoi");
    return int32_t(v);
}

double textToDouble(const char* s) {
    char* end = nullptr;
    const int saved = errno;
    // strtod reports a range error only through errno, so it is cleared first, and the caller's
    // value is put back on every way out.
    errno = 0;
    const double d = std::strtod(s, &end);
    if (end == s) {
        errno = saved;
        throw std::invalid_argument("stod");
    }
    if (errno == ERANGE) {
        errno = saved;
        throw std::out_of_range("stod");
    }
    errno = saved;
    return d;
}

// A held float comes this way too: 2.5 is written as "2.5" and reading stops at the point, giving
// 2.
int32_t Value::slowToInt() const {
    TextBuf buf;
    return textToInt(text(buf));
}

double Value::slowToDouble() const {
    if (rep() != Rep::Str) throw std::invalid_argument("stod"); // "true", "false" or empty
    if (head & numberBeside) {
        double number;
        std::memcpy(&number, reinterpret_cast<const char*>(str) + numberOffset(str->size),
                    sizeof number);
        return number;
    }
    return textToDouble(str->bytes);
}

int32_t toIntFor(const Value& v, const char* who) {
    try {
        return v.toInt();
    } catch (const std::exception& e) {
        TextBuf buf;
        throw ConversionError(e, conversionHint(e, who, v.text(buf)));
    }
}

double toDoubleFor(const Value& v, const char* who) {
    try {
        return v.toDouble();
    } catch (const std::exception& e) {
        TextBuf buf;
        throw ConversionError(e, conversionHint(e, who, v.text(buf)));
    }
}

std::string formatNumber(double x) {
    return printedSixDecimal(x);
}

} // namespace zivorev
