#pragma once
// One prompt session: statements run one entry at a time in a global scope that lives as long as
// the session, exactly as a script's statements would run. An error is shown with its place and
// the session goes on, with everything done before the error kept.
#include "LineReader.h"
#include "runtime/Context.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zivorev::repl {

class Session {
public:
    Session(LineReader& reader, bool interactive) : reader(reader), interactive(interactive) {}

    // Reads and runs entries until the end of input or .quit. Throws OutputClosed when standard
    // output is gone, and std::bad_alloc when an entry outgrows the read bound or memory runs
    // out outside a statement.
    void run();

private:
    // False for .quit.
    bool command(std::string_view text);
    void execute(const std::string& text, bool expression, int32_t firstLine);
    void report(const std::string& message, int32_t line, uint32_t file);

    LineReader& reader;
    bool interactive;
    Context global;
    int32_t nextLine = 1; // lines are counted over the whole session
};

} // namespace zivorev::repl
