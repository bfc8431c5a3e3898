#include "Input.h"

#include "FileRead.h"
#include "runtime/Interrupt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>

namespace zivorev {

namespace {

// The next byte of `f`, or EOF at its end or on a read error. A non-blocking input that has
// nothing yet is waited for rather than taken for the end. A read that an interrupt stopped
// (only an `interruptible` interpreter's: the prompt's, on a terminal it reads unbuffered) stops
// the run.
int nextByte(std::FILE* f, bool interruptible) {
    for (;;) {
        if (interruptible && f == stdin && !awaitInput(STDIN_FILENO)) [[unlikely]]
            interrupted();
        errno = 0;
        const int c = std::getc(f);
        if (c == EOF && errno == EINTR && interruptRequested) [[unlikely]] {
            std::clearerr(f);
            interrupted();
        }
        if (c != EOF || !std::ferror(f) || (errno != EAGAIN && errno != EWOULDBLOCK)) return c;
        std::clearerr(f);
        pollfd in = {::fileno(f), POLLIN, 0};
        while (::poll(&in, 1, -1) < 0 && errno == EINTR) {
        }
    }
}

// Reads one line (without its newline) from `f` into `line`; false at end of input or on a read
// error.
bool readLine(std::FILE* f, ReadText& line, bool interruptible = false) {
    int c;
    bool any = false;
    while ((c = nextByte(f, interruptible)) != EOF) {
        any = true;
        if (c == '\n') return true;
        line.push_back(char(c));
    }
    return any && !std::ferror(f);
}

} // namespace

Value readInput(bool interruptible) {
    ReadText line;
    readLine(stdin, line, interruptible);
    return line.takeValue();
}

Value readFirstMeaningfulLine(const std::string& path, const Sandbox& sandbox) {
    const Value none(Type::String, std::string_view());
    // A name with a zero byte cannot name a file; opening its prefix would read the wrong one.
    if (path.find('\0') != std::string::npos || !sandbox.fileAllowed(path)) return none;
    // Closed on every way out, a line too long to hold included.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"),
                                                            std::fclose);
    if (!f) return none;
    for (;;) {
        ReadText line;
        if (!readLine(f.get(), line)) return none;
        if (line.size() != 0 && line.front() != '#') return line.takeValue();
    }
}

} // namespace zivorev
