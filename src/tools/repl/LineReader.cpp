#include "LineReader.h"

#include "FileRead.h"
#include "runtime/Interrupt.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZIVOREV_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace zivorev::repl {

namespace {

constexpr int interruptedByte = -2;

// The next byte of standard input, EOF at its end or on a read error, or interruptedByte when
// Ctrl-C stopped the read. A non-blocking input that has nothing yet is waited for rather than
// taken for the end, as `input()` does. On a terminal, whose input is unbuffered, the wait comes
// first, so that a Ctrl-C just before the read is taken.
int nextByte(bool terminal) {
    for (;;) {
        if (terminal && !awaitInput(STDIN_FILENO)) {
            interruptRequested = 0;
            return interruptedByte;
        }
        errno = 0;
        const int c = std::getc(stdin);
        if (c != EOF || !std::ferror(stdin)) return c;
        const int error = errno;
        if (error == EINTR) {
            std::clearerr(stdin);
            if (interruptRequested) {
                interruptRequested = 0;
                return interruptedByte;
            }
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) return c;
        std::clearerr(stdin);
        pollfd in = {STDIN_FILENO, POLLIN, 0};
        while (::poll(&in, 1, -1) < 0 && errno == EINTR) {
        }
    }
}

class StreamReader : public LineReader {
public:
    explicit StreamReader(bool terminal) : terminal(terminal) {}
    ReadResult read(const char* prompt, std::string& text, size_t limit) override {
        if (terminal) {
            std::fputs(prompt, stdout);
            std::fflush(stdout);
        }
        const size_t start = text.size();
        int c;
        for (;;) {
            c = nextByte(terminal);
            // A terminal without line editing passes the keys that send escape sequences (the
            // arrows, Home, F1) through as bytes; they are keys, not text, and are dropped.
            if (terminal && c == '\033') c = skipEscape();
            if (c == skipped) continue;
            if (c == EOF || c == '\n' || c == interruptedByte) break;
            if (text.size() == text.capacity()) reserveWithin(text, 1, limit);
            text.push_back(char(c));
        }
        if (c == interruptedByte) {
            text.resize(start);
            std::fputc('\n', stdout);
            return ReadResult::Interrupted;
        }
        return c != EOF || text.size() > start ? ReadResult::Line : ReadResult::End;
    }

private:
    static constexpr int skipped = -3;

    static bool ends(int c) { return c == EOF || c == '\n' || c == interruptedByte; }

    // The rest of a sequence after ESC: "[" or "O", parameters and one final byte, or the one
    // byte that follows a lone ESC. A line's end or an interrupt within it is given back.
    static int skipEscape() {
        int c = nextByte(true);
        if (c == '[' || c == 'O') {
            do
                c = nextByte(true);
            while (!ends(c) && (c < 0x40 || c > 0x7e));
        }
        return ends(c) ? c : skipped;
    }

    bool terminal;
};

#ifdef ZIVOREV_HAVE_LIBEDIT
constexpr int historyLength = 1000;

// Reads keys for libedit so that Ctrl-C, which interrupts the read, ends it too: the wait before
// each read takes a Ctrl-C that came at any moment since the prompt was asked for. A non-blocking
// terminal is waited for.
bool editInterrupted = false;
int editByte(FILE*) {
    for (;;) {
        if (!awaitInput(STDIN_FILENO)) {
            interruptRequested = 0;
            editInterrupted = true;
            return EOF;
        }
        unsigned char c;
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        if (n == 1) return c;
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return EOF;
    }
}

CompletionWords* completionWords = nullptr;
std::vector<std::string> candidates;

char* nextCandidate(const char* word, int state) {
    static size_t next;
    if (state == 0) {
        candidates = completionWords ? (*completionWords)() : std::vector<std::string>();
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        next = 0;
    }
    const size_t length = std::strlen(word);
    while (next < candidates.size()) {
        const std::string& c = candidates[next++];
        if (c.compare(0, length, word) == 0) return strdup(c.c_str());
    }
    return nullptr;
}

// Names of the language and of the session, never file names.
char** complete(const char* word, int, int) {
    rl_attempted_completion_over = 1;
    return rl_completion_matches(word, nextCandidate);
}

// Makes the directory that holds `path`, and its parent, where they are missing.
void makeParents(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return;
    const std::string dir = path.substr(0, slash);
    const size_t up = dir.rfind('/');
    if (up != std::string::npos && up > 0) ::mkdir(dir.substr(0, up).c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
}

class EditReader : public LineReader {
public:
    explicit EditReader(CompletionWords words) : words(std::move(words)), history(historyPath()) {
        completionWords = &this->words;
        rl_catch_signals = 0; // Ctrl-C is the session's, not libedit's
        rl_getc_function = editByte;
        rl_attempted_completion_function = complete;
        rl_basic_word_break_characters = " \t\n\"(){}[];,+-*/%=<>!&|";
        using_history();
        stifle_history(historyLength);
        if (!history.empty()) read_history(history.c_str());
    }
    ~EditReader() override { completionWords = nullptr; }

    ReadResult read(const char* prompt, std::string& text, size_t limit) override {
        editInterrupted = false;
        const std::unique_ptr<char, void (*)(void*)> line(readline(prompt), std::free);
        if (editInterrupted) {
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return ReadResult::Interrupted;
        }
        if (!line) return ReadResult::End;
        const size_t size = std::strlen(line.get());
        reserveWithin(text, size, limit);
        text.append(line.get(), size);
        if (size > 0) remember(line.get());
        return ReadResult::Line;
    }

private:
    // Kept at once, so that a session that is killed loses nothing it had.
    void remember(const char* line) {
        add_history(line);
        if (history.empty()) return;
        if (!madeDirectory) {
            makeParents(history);
            madeDirectory = true;
        }
        write_history(history.c_str());
    }

    CompletionWords words;
    std::string history;
    bool madeDirectory = false;
};
#endif

} // namespace

std::unique_ptr<LineReader> makeLineReader(bool terminal, [[maybe_unused]] CompletionWords words) {
#ifdef ZIVOREV_HAVE_LIBEDIT
    if (terminal) return std::make_unique<EditReader>(std::move(words));
#endif
    return std::make_unique<StreamReader>(terminal);
}

std::string historyPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/zivorev/history";
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return std::string(home) + "/.local/state/zivorev/history";
    return {};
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
