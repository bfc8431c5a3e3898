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
    uint32_t file; // see sourceFile(); 0 is the main script
};

// The message an error ending the run is reported with.
std::string errorMessage(const std::exception& e);

// Called in a catch block for std::exception: throws the ScriptError for the exception being
// handled, placed at `line` of `file`.
[[noreturn]] void rethrowAt(const std::exception& e, int32_t line, uint32_t file);

} // namespace zivorev
