#include "Transport.h"

#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <unistd.h>

namespace zivorev::lsp {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool Transport::fill() {
    if (ended) return false;
    if (start > 0 && start * 2 >= buffer.size()) {
        buffer.erase(0, start);
        start = 0;
    }
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(in, chunk, sizeof chunk);
        if (got > 0) {
            buffer.append(chunk, size_t(got));
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        ended = true;
        return false;
    }
}

bool Transport::discard(size_t count) {
    while (count > 0) {
        const size_t have = buffer.size() - start;
        if (have >= count) {
            start += count;
            return true;
        }
        count -= have;
        buffer.clear();
        start = 0;
        if (!fill()) return false;
    }
    return true;
}

bool Transport::pending() {
    if (buffer.find("\n\n", start) != std::string::npos ||
        buffer.find("\r\n\r\n", start) != std::string::npos)
        return true;
    pollfd p{in, POLLIN, 0};
    return !ended && ::poll(&p, 1, 0) > 0;
}

std::optional<Frame> Transport::read() {
    for (;;) {
        // The header block ends with an empty line; "\n" alone is taken for "\r\n".
        size_t end = std::string::npos, bodyStart = 0;
        for (size_t from = start;;) {
            const size_t nl = buffer.find('\n', from);
            if (nl == std::string::npos) break;
            const size_t next = nl + 1;
            if (next < buffer.size() && buffer[next] == '\n') {
                end = nl;
                bodyStart = next + 1;
                break;
            }
            if (next + 1 < buffer.size() && buffer[next] == '\r' && buffer[next + 1] == '\n') {
                end = nl;
                bodyStart = next + 2;
                break;
            }
            from = next;
        }
        if (end == std::string::npos) {
            if (buffer.size() - start > maxHeader) {
                buffer.clear();
                start = 0;
                return Frame{{}, "header block too long"};
            }
            if (!fill()) return std::nullopt;
            continue;
        }
        const std::string_view header(buffer.data() + start, end - start);
        start = bodyStart;

        std::optional<size_t> length;
        bool bad = false;
        for (size_t at = 0; at <= header.size();) {
            size_t nl = header.find('\n', at);
            if (nl == std::string_view::npos) nl = header.size();
            const std::string_view line = trim(header.substr(at, nl - at));
            at = nl + 1;
            if (line.empty()) continue;
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                bad = true;
                continue;
            }
            if (!equalsIgnoringCase(trim(line.substr(0, colon)), "content-length")) continue;
            const std::string_view value = trim(line.substr(colon + 1));
            size_t n = 0;
            bool digits = !value.empty() && value.size() <= 18;
            for (const char c : value) {
                if (c < '0' || c > '9') digits = false;
                if (digits) n = n * 10 + size_t(c - '0');
            }
            if (!digits)
                bad = true;
            else
                length = n;
        }
        if (!length) return Frame{{}, bad ? "malformed header" : "no Content-Length header"};
        if (*length > maxBody) {
            if (!discard(*length)) return std::nullopt;
            return Frame{{}, "message too large"};
        }
        while (buffer.size() - start < *length)
            if (!fill()) return std::nullopt;
        Frame frame{buffer.substr(start, *length), {}};
        start += *length;
        return frame;
    }
}

bool Transport::write(std::string_view body) {
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    for (size_t done = 0; done < message.size();) {
        const ssize_t put = ::write(out, message.data() + done, message.size() - done);
        if (put > 0) {
            done += size_t(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace zivorev::lsp
