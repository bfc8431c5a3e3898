#pragma once
// The protocol's framing over a pair of file descriptors: each message is a header block
// ("Content-Length: N", possibly other fields, then an empty line) followed by N bytes of JSON.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zivorev::lsp {

// One message as read: its body, or why there is none.
struct Frame {
    std::string body;
    std::string error; // set when the header block was unusable or the body too large
};

class Transport {
public:
    Transport(int in, int out) : in(in), out(out) {}

    // The next message; nullopt at the end of the input. A frame with an error has been skipped
    // whole, so reading goes on with the next one.
    std::optional<Frame> read();
    // True when a whole message or more is already waiting, so that work that only the latest
    // state needs (diagnostics) can wait until the client pauses.
    bool pending();
    // False once the other end has gone away.
    bool write(std::string_view body);

    // Bodies above this are read past and answered with an error, so that no message can make the
    // server hold more than this much at once.
    static constexpr size_t maxBody = size_t(256) << 20;
    static constexpr size_t maxHeader = size_t(64) << 10;

private:
    bool fill(); // reads more input into `buffer`; false at its end
    bool discard(size_t count);

    int in, out;
    std::string buffer;
    size_t start = 0; // of the unread part of `buffer`
    bool ended = false;
};

} // namespace zivorev::lsp
