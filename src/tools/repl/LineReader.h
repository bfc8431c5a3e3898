#pragma once
// Where the prompt's lines come from: a terminal with line editing and history (libedit, when the
// build found it), or plain standard input, read through the same stream that `input()` reads, so
// that a script's console input takes the lines after the statement that asks for it.
#include <memory>
#include <optional>
#include <string>

namespace zivorev::repl {

class LineReader {
public:
    virtual ~LineReader() = default;
    // The next line without its newline; empty at the end of input.
    virtual std::optional<std::string> read(const char* prompt) = 0;
};

// With a terminal, prompts and (where built in) line editing; otherwise silent plain reading.
std::unique_ptr<LineReader> makeLineReader(bool terminal);

// Whether this build edits lines with libedit.
bool lineEditing();

} // namespace zivorev::repl
