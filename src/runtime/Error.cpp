#include "Error.h"

#include <new>

namespace zivorev {

std::string errorMessage(const std::exception& e, const SymbolTable* symbols) {
    if (auto* name = dynamic_cast<const NameError*>(&e); name && symbols)
        return name->named(*symbols);
    if (auto* own = dynamic_cast<const RuntimeError*>(&e)) return own->message();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "Runtime Error: Out of memory";
    return e.what();
}

void rethrowAt(const std::exception& e, int32_t line, uint32_t file, uint64_t offset,
               const SymbolTable* symbols) {
    auto* conversion = dynamic_cast<const ConversionError*>(&e);
    uint32_t width = 0;
    ErrorContext context;
    if (auto* placed = dynamic_cast<const PlacedError*>(&e)) {
        offset = placed->offset;
        width = placed->width;
        context = placed->context;
    }
    std::string hint = conversion ? conversion->hint : std::move(context.hint);
    context.hint.clear();
    throw ScriptError{errorMessage(e, symbols), line, file, std::move(hint), offset, width,
                      std::move(context)};
}

std::string conversionHint(const std::exception& failed, const char* who, std::string_view text) {
    // The conversion's name in what() is the sole sign of which kind of number was wanted.
    const bool integer = std::string_view(failed.what()) == "stoi";
    const bool range = dynamic_cast<const std::out_of_range*>(&failed) != nullptr;
    // A long or unprintable text is shown in part, with its bytes that are no visible ASCII
    // replaced by '?'.
    constexpr size_t shown = 40;
    std::string quoted;
    for (size_t i = 0; i < text.size() && i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        quoted += c >= 0x20 && c < 0x7f ? char(c) : '?';
    }
    // A text of 40 bytes is shown whole; one of 41 loses its last byte to the dots.
    if (text.size() > shown) quoted += "...";
    std::string hint = std::string(who) + " could not read \"" + quoted + "\" as ";
    if (range)
        return hint +
               (integer ? "a 32-bit integer: it is out of range" : "a double: it is out of range");
    return hint + (integer ? "an integer" : "a number");
}

} // namespace zivorev
