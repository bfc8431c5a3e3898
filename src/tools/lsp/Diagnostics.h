#pragma once
// The checker's findings for an open document and the files it includes, placed where an editor
// shows them.
#include "Analysis.h"

#include <string>
#include <vector>

namespace zivorev::lsp {

struct Diagnostic {
    std::string uri;
    Span span;
    const SourceFile* file = nullptr; // whose text `span` is in
    bool error = false;
    std::string code;
    std::string message;
};

// Checks the document of `analysis` as its text stands: the text is written to `scratch` and
// checked from there, with its includes resolved against the document's own path. Files the
// document includes are checked as they are on disk, and their findings are placed in the texts
// read into `loaded`.
std::vector<Diagnostic> diagnose(const Analysis& analysis, const std::string& scratch,
                                 std::vector<std::unique_ptr<SourceFile>>& loaded);

} // namespace zivorev::lsp
