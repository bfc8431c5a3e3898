#pragma once
// The interpreter's own failures: one fixed message line each. The text-to-number conversions
// throw std::invalid_argument / std::out_of_range ("stoi", "stod") instead, like the standard
// library does.
//
// Where an error happened is found on its way out: the innermost statement it leaves turns it into
// a ScriptError that carries that statement's line and file. A ScriptError is no std::exception,
// so the statements further out let it pass without stopping it.
#include "Symbol.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zivorev {

class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const std::string& message)
        : std::runtime_error(message), text(message) {}
    // The whole message; what() would end at a zero byte the message may quote.
    const std::string& message() const { return text; }

private:
    std::string text;
};

// An error about a name, raised where only its symbol is at hand; the message gets the name's text
// from the symbols of the interpreter running the code, where the error leaves it (see rethrowAt).
class NameError : public RuntimeError {
public:
    NameError(std::string before, Symbol name, std::string after)
        : RuntimeError(before + after), before(std::move(before)), after(std::move(after)),
          name(name) {}
    std::string named(const SymbolTable& symbols) const {
        return before + symbols.name(name) + after;
    }

private:
    std::string before, after;
    Symbol name;
};

// An offset that names no place.
inline constexpr uint64_t noOffset = UINT64_MAX;

// What the parser knows of a syntax error beyond its message, for the lines of the report after
// it: the token before the offending one (a missing ';' belongs at its end, a string literal there
// may have swallowed the text), a '{' the end of the text left open, and a hint where the cause is
// certain.
struct ErrorContext {
    std::string hint;
    uint64_t previous = noOffset; // where the token before starts
    uint32_t previousWidth = 0;   // its bytes as the parser sees them (a literal: its contents)
    uint64_t opened = noOffset;   // a '{' never closed
};

// An error raised where the text shows what is wrong: a syntax error at its token, a byte no token
// starts with. `offset` is the byte of the file's text where the token starts, `width` how many
// bytes it spans there (0 at the end of the text).
class PlacedError : public RuntimeError {
public:
    PlacedError(const std::string& message, uint64_t offset, uint32_t width,
                ErrorContext context = {})
        : RuntimeError(message), offset(offset), width(width), context(std::move(context)) {}
    uint64_t offset;
    uint32_t width;
    ErrorContext context;
};

// Standard output can no longer be written; `error` is the errno of the failed write. A reader
// that went away (EPIPE) ends the run quietly, any other cause is reported.
struct OutputClosed {
    int error;
};

// An error that ends the run, with the place it came from.
struct ScriptError {
    std::string message;
    int32_t line;
    uint32_t file;    // an id in the interpreter's SourceFiles; 0 is the main script
    std::string hint; // what failed, in words, where more is known than the message says
    // Where in the file: the offending token of a PlacedError, else the start of the statement
    // the error left (width 0); noOffset where neither is known.
    uint64_t offset = noOffset;
    uint32_t width = 0;
    ErrorContext context; // of a PlacedError; its hint is moved to `hint`
};

// A text-to-number conversion that failed ("stoi" or "stod"), with what asked for the number and
// the text it could not read.
class ConversionError : public std::runtime_error {
public:
    ConversionError(const std::exception& failed, const std::string& hint)
        : std::runtime_error(failed.what()), hint(hint) {}
    std::string hint;
};

// The message an error ending the run is reported with; a NameError's needs `symbols`.
std::string errorMessage(const std::exception& e, const SymbolTable* symbols = nullptr);

// The hint of a ConversionError: `who` could not read `text` as an integer or a number.
std::string conversionHint(const std::exception& failed, const char* who, std::string_view text);

// Called in a catch block for std::exception: throws the ScriptError for the exception being
// handled, placed at `line` of `file`, and at `offset` unless the error carries a place of its own.
// Code that may raise a NameError names `symbols`.
[[noreturn]] void rethrowAt(const std::exception& e, int32_t line, uint32_t file,
                            uint64_t offset = noOffset, const SymbolTable* symbols = nullptr);

} // namespace zivorev
