#pragma once
// The interpreter's own failures: one fixed message line each. The text-to-number conversions throw
// std::invalid_argument / std::out_of_range ("stoi", "stod") instead, like the standard library
// does.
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

} // namespace zivorev

namespace zivorev {

// Where the error that is ending the run happened. The innermost statement that sees an error
// pass records itself; outer ones leave the record alone.
struct ErrorSite {
    bool known = false;
    int32_t line = 0;
    uint32_t file = 0; // index into sourceFiles(); 0 is the main script
};

extern ErrorSite errorSite;

inline void noteErrorSite(int32_t line, uint32_t file) {
    if (!errorSite.known) errorSite = {true, line, file};
}

} // namespace zivorev
