#include "LineReader.h"

#include "FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#ifdef ZIVOREV_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace zivorev::repl {

namespace {

// The next byte of standard input, or EOF at its end or on a read error. A non-blocking input
// that has nothing yet is waited for rather than taken for the end, as `input()` does.
int nextByte() {
    for (;;) {
        errno = 0;
        const int c = std::getc(stdin);
        if (c != EOF || !std::ferror(stdin) || (errno != EAGAIN && errno != EWOULDBLOCK)) return c;
        std::clearerr(stdin);
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        while (::poll(&in, 1, -1) < 0 && errno == EINTR) {
        }
    }
}

class StreamReader : public LineReader {
public:
    explicit StreamReader(bool prompts) : prompts(prompts) {}
    bool read(const char* prompt, std::string& text, size_t limit) override {
        if (prompts) {
            std::fputs(prompt, stdout);
            std::fflush(stdout);
        }
        const size_t start = text.size();
        int c;
        while ((c = nextByte()) != EOF && c != '\n') {
            if (text.size() == text.capacity()) reserveWithin(text, 1, limit);
            text.push_back(char(c));
        }
        return c != EOF || text.size() > start;
    }

private:
    bool prompts;
};

#ifdef ZIVOREV_HAVE_LIBEDIT
class EditReader : public LineReader {
public:
    bool read(const char* prompt, std::string& text, size_t limit) override {
        const std::unique_ptr<char, void (*)(void*)> line(readline(prompt), std::free);
        if (!line) return false;
        const size_t size = std::strlen(line.get());
        reserveWithin(text, size, limit);
        text.append(line.get(), size);
        if (size > 0) add_history(line.get());
        return true;
    }
};
#endif

} // namespace

std::unique_ptr<LineReader> makeLineReader(bool terminal) {
#ifdef ZIVOREV_HAVE_LIBEDIT
    if (terminal) return std::make_unique<EditReader>();
#endif
    return std::make_unique<StreamReader>(terminal);
}

void reserveWithin(std::string& text, size_t more, size_t limit) {
    if (more > limit || text.size() > limit - more) readTooLarge();
    const size_t needed = text.size() + more;
    if (needed <= text.capacity()) return;
    text.reserve(std::min(limit, std::max(needed, 2 * text.capacity())));
}

bool lineEditing() {
#ifdef ZIVOREV_HAVE_LIBEDIT
    return true;
#else
    return false;
#endif
}

} // namespace zivorev::repl
