#pragma once
// One script file as the checker sees it: its tokens and whether the interpreter's own parser
// accepts it.
#include "Finding.h"
#include "Lexer.h"

#include <optional>
#include <string>
#include <vector>

namespace zivorev::check {

struct Source {
    std::string path;        // as shown in findings
    std::string currentFile; // what its includes are resolved against
    TokenList tokens;
    bool parsed = false; // no lexical or syntax error: the walk may trust the grammar
};

// Reads, tokenizes and parses `path` without running any of it: includes are not followed and
// nothing is evaluated. A lexical or syntax error becomes a finding with the interpreter's message.
// Empty when the file cannot be read.
std::optional<Source> loadSource(const std::string& path, const std::string& currentFile,
                                 bool included, std::vector<Finding>& findings);

// The line a message ends with ("... line 12", "... at line 12"), or `fallback`.
int32_t messageLine(const std::string& message, int32_t fallback);

// The path without its "." steps, for showing: an include next to a bare file name is looked up
// as "./name". ".." steps stay, since a symbolic link makes them mean something else.
std::string tidy(std::string path);

// The canonical form of a path, for recognising one file under several names.
std::string canonicalPath(const std::string& path);

} // namespace zivorev::check
