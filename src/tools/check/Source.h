#pragma once
// One script file as the checker sees it: its text and whether the interpreter's own parser
// accepts it.
#include "Finding.h"
#include "runtime/Sandbox.h"

#include "runtime/Error.h"
#include "runtime/SyntaxTree.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zivorev::check {

struct Gathered;

struct Source {
    std::string path;        // as shown in findings
    std::string currentFile; // what its includes are resolved against
    std::string text;        // as read: each walk lexes a copy, since lexing writes over it
    bool parsed = false;     // no lexical or syntax error: the walk may trust the grammar
    std::shared_ptr<const Gathered> gathered; // what it declares and defines, once parsed

    // The physical line and the byte column of an offset into `text`.
    syntax::LineIndex::Position position(uint64_t at) const;
    // Made by the first position() asked for: most files have no finding.
    mutable std::shared_ptr<const syntax::LineIndex> lines;
};

// Why a file gave no source.
enum class Unread {
    Missing,    // absent, unopenable, or a folder
    NotRegular, // an included pipe, device or socket: reading it could wait for ever
};

// Reads and parses `path` without running any of it: includes are not followed and nothing is
// evaluated. A lexical or syntax error becomes a finding with the interpreter's message, and so
// does a file too large to read or running out of memory; the source is then not parsed. An
// included file is read only when it is a regular file. Empty, with the reason in `why`, when
// there is nothing to read, or `sandbox` does not allow it.
std::optional<Source> loadSource(const std::string& path, const std::string& currentFile,
                                 bool included, std::vector<Finding>& findings, Unread& why,
                                 const Sandbox& sandbox);

// The line a message ends with ("... line 12", "... at line 12"), or `fallback`.
int32_t messageLine(const std::string& message, int32_t fallback);

// The finding of a lexical or syntax error in `file`, whose text is `text`: the interpreter's
// message followed by its cause in words, at the place the interpreter's report names (from the
// error's `offset`, `width` and `context`), else on the line the message names or `fallbackLine`.
Finding syntaxFinding(std::string file, const std::string& message, int32_t fallbackLine,
                      uint64_t offset, uint32_t width, const ErrorContext& context,
                      const std::string& text);

// The path without its "." steps, for showing: an include next to a bare file name is looked up
// as "./name". ".." steps stay, since a symbolic link makes them mean something else.
std::string tidy(std::string path);

// The canonical form of a path, for recognising one file under several names.
std::string canonicalPath(const std::string& path);

} // namespace zivorev::check
