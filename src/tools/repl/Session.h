#pragma once
// One prompt session: statements run one entry at a time in a global scope that lives as long as
// the session, exactly as a script's statements would run. An error is shown as the interpreter
// reports it, with its line counted within the entry, and the session goes on, with everything
// done before the error kept. Ctrl-C stops a running entry the same way.
#include "Interpreter.h"
#include "LineReader.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zivorev {
struct ScriptError;
}

namespace zivorev::repl {

class Session {
public:
    // An interactive session takes Ctrl-C (see runtime/Interrupt.h). Its code runs inside
    // `sandbox`.
    explicit Session(bool interactive, const Sandbox& sandbox = {});

    // Runs the script at `path` as the interpreter runs a main script, in the session's scope;
    // false, with the interpreter's message, when it cannot be read.
    bool runScript(const std::string& path);

    // Reads and runs entries until the end of input or .quit. Throws OutputClosed when standard
    // output is gone, and std::bad_alloc when an entry outgrows the read bound or memory runs
    // out outside a statement.
    void run(LineReader& reader);

    // What Tab may complete: the names of the global scope, the built-ins and the keywords.
    std::vector<std::string> words();

    // Whether any entry, command or script failed.
    bool hadErrors() const { return failed; }

private:
    // False for .quit.
    bool command(std::string_view text);
    void load(const std::string& path);
    bool run(const std::string& path, uint32_t fileId); // false when the file cannot be read
    void execute(const std::string& text, bool expression);
    void reporting(const std::function<void()>& work);
    void report(const ScriptError& error);
    void report(const std::string& message);

    bool interactive;
    bool failed = false;
    Interpreter interpreter;
    uint32_t entryFile; // the file id of entries that define nothing
    std::vector<std::pair<uint32_t, std::string>> kept; // entries that define functions, by id
    std::string current;                                // the entry that is running
    uint64_t entries = 0;
};

} // namespace zivorev::repl
