#pragma once
// The interpreter's own failures: one fixed message line each. The text-to-number conversions
// throw std::invalid_argument / std::out_of_range ("stoi", "stod") instead, like the standard
// library does.
//
// Where an error happened is found on its way out: the innermost statement it leaves turns it into
// a ScriptError that carries that statement's line and file. A ScriptError is no std::exception,
// so the statements further out let it pass without stopping it.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Standard output can no longer be written; `error` is the errno of the failed write. A reader
// that went away (EPIPE) ends the run quietly, any other cause is reported.
struct OutputClosed {
    int error;
};

// An error that ends the run, with the place it came from.
struct ScriptError {
    std::string message;
    int32_t line;
    uint32_t file;    // see sourceFile(); 0 is the main script
    std::string hint; // what failed, in words, where more is known than the message says
};

// A text-to-number conversion that failed ("stoi" or "stod"), with what asked for the number and
// the text it could not read.
class ConversionError : public std::runtime_error {
public:
    ConversionError(const std::exception& failed, const std::string& hint)
        : std::runtime_error(failed.what()), hint(hint) {}
    std::string hint;
};

// The message an error ending the run is reported with.
std::string errorMessage(const std::exception& e);

// The hint of a ConversionError: `who` could not read `text` as an integer or a number.
std::string conversionHint(const std::exception& failed, const char* who, std::string_view text);

// Called in a catch block for std::exception: throws the ScriptError for the exception being
// handled, placed at `line` of `file`.
[[noreturn]] void rethrowAt(const std::exception& e, int32_t line, uint32_t file);

} // namespace zivorev
