#pragma once
// Where the prompt's lines come from: a terminal with line editing, completion and history
// (libedit, when the build found it), or plain standard input, read through the same stream that
// `input()` reads, so that a script's console input takes the lines after the statement that asks
// for it.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zivorev::repl {

enum class ReadResult {
    Line,        // a line was appended
    End,         // the end of input (Ctrl-D at an empty prompt)
    Interrupted, // Ctrl-C: the line being typed is dropped
};

// The words Tab may complete, asked for again at each Tab.
using CompletionWords = std::function<std::vector<std::string>()>;

class LineReader {
public:
    virtual ~LineReader() = default;
    // Appends the next line, without its newline, to `text`; leaves `text` as it was at the end of
    // input or on an interrupt. Throws std::bad_alloc when `text` would grow beyond `limit` bytes.
    virtual ReadResult read(const char* prompt, std::string& text, size_t limit) = 0;
};

// With a terminal, prompts and (where built in) line editing; otherwise silent plain reading.
std::unique_ptr<LineReader> makeLineReader(bool terminal, CompletionWords words);

// Whether this build edits lines with libedit.
bool lineEditing();

// Where the history of lines is kept: $XDG_STATE_HOME/zivorev/history, else
// ~/.local/state/zivorev/history; empty when neither variable is set.
std::string historyPath();

// Makes room in `text` for `more` bytes, by doubling but never beyond `limit` in all, so that
// reading up to the bound takes no more memory than the bound. Throws std::bad_alloc when `more`
// does not fit within `limit`.
void reserveWithin(std::string& text, size_t more, size_t limit);

} // namespace zivorev::repl
