/*
 * Supplies the prompt's lines one by one, from getc on stdin or, for a terminal in a build with
 * libedit, from readline. makeLineReader chooses between the two, and both signal the end of input
 * with nullopt, so that an empty line stays distinct from it.
 */
#include "LineReader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef ZIVOREV_HAVE_LIBEDIT
#include <editline/readline.h>
#endif

namespace zivorev::repl {

namespace {

class StreamReader : public LineReader {
public:
    explicit StreamReader(bool prompts) : prompts(prompts) {}
    std::optional<std::string> read(const char* prompt) override {
        if (prompts) {
            std::fputs(prompt, stdout);
            std::fflush(stdout);
        }
        std::string line;
        int c;
        while ((c = std::getc(stdin)) != EOF && c != '\n')
            line.push_back(char(c));
        // A last line without a newline is still returned; the next call then gives nullopt.
        if (c == EOF && line.empty()) return std::nullopt;
        return line;
    }

private:
    bool prompts;
};

#ifdef ZIVOREV_HAVE_LIBEDIT
class EditReader : public LineReader {
public:
    std::optional<std::string> read(const char* prompt) override {
        char* raw = readline(prompt);
        if (!raw) return std::nullopt;
        // readline hands over a malloc'd buffer, so it is copied and then freed here.
        std::string line(raw);
        std::free(raw);
        if (!line.empty()) add_history(line.c_str());
        return line;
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

bool lineEditing() {
#ifdef ZIVOREV_HAVE_LIBEDIT
    return true;
#else
    return false;
#endif
}

} // namespace zivorev::repl
