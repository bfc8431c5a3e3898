#pragma once
// What the editor shows for each built-in function: its parameters and what a call gives. The
// language guide's table of built-ins is checked against this one (test/lsp), so the two say the
// same. `input` is here too: it is written as a call, though the grammar makes it an expression
// of its own.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zivorev::lsp {

struct BuiltinDoc {
    std::string_view name;
    std::vector<std::string_view> parameters;
    std::string_view description; // one line, Markdown
    bool statement = false;       // `print` and `vok` stand only as statements
};

std::span<const BuiltinDoc> builtinDocs();
// The rows named `name`; empty when none is.
std::vector<const BuiltinDoc*> findBuiltinDocs(std::string_view name);
// "round(x)".
std::string signature(const BuiltinDoc& doc);

} // namespace zivorev::lsp
