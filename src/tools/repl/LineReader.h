#pragma once
// Where the prompt's lines come from: a terminal with line editing and history (libedit, when the
// build found it), or plain standard input, read through the same stream that `input()` reads, so
// that a script's console input takes the lines after the statement that asks for it.
#include <cstddef>
#include <memory>
#include <string>

namespace zivorev::repl {

class LineReader {
public:
    virtual ~LineReader() = default;
    // Appends the next line, without its newline, to `text`; false, with `text` as it was, at the
    // end of input. Throws std::bad_alloc when `text` would grow beyond `limit` bytes.
    virtual bool read(const char* prompt, std::string& text, size_t limit) = 0;
};

// With a terminal, prompts and (where built in) line editing; otherwise silent plain reading.
std::unique_ptr<LineReader> makeLineReader(bool terminal);

// Whether this build edits lines with libedit.
bool lineEditing();

// Makes room in `text` for `more` bytes, by doubling but never beyond `limit` in all, so that
// reading up to the bound takes no more memory than the bound. Throws std::bad_alloc when `more`
// does not fit within `limit`.
void reserveWithin(std::string& text, size_t more, size_t limit);

} // namespace zivorev::repl
