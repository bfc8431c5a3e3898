#include "BuiltinDocs.h"

namespace zivorev::lsp {

std::span<const BuiltinDoc> builtinDocs() {
    static const std::vector<BuiltinDoc> table = {
        {"print", {"value"}, "writes the value's text and a newline (a statement)", true},
        {"vok", {}, "writes the line `ZivOrev` (a statement)", true},
        {"round", {"x"}, "the int nearest to x, halves away from zero"},
        {"random", {"low", "high"}, "a random int from low to high, both included"},
        {"input", {}, "the next line of standard input, as a string"},
        {"read_file", {"name"}, "the first meaningful line of a file, as a string"},
        {"http_get", {"url"}, "what `curl` fetches from an http or https URL, as a string"},
        {"json_get",
         {"json", "key"},
         "one of the fields `chat_id`, `text`, `update_id` of a JSON reply"},
        {"str_contains", {"text", "part"}, "`true` when part occurs in text"},
        {"str_to_int", {"s"}, "the integer at the start of the string s, or 0"},
    };
    return table;
}

std::vector<const BuiltinDoc*> findBuiltinDocs(std::string_view name) {
    std::vector<const BuiltinDoc*> found;
    for (const BuiltinDoc& doc : builtinDocs())
        if (doc.name == name) found.push_back(&doc);
    return found;
}

std::string signature(const BuiltinDoc& doc) {
    std::string s(doc.name);
    s += '(';
    for (size_t i = 0; i < doc.parameters.size(); ++i) {
        if (i > 0) s += ", ";
        s += doc.parameters[i];
    }
    s += ')';
    return s;
}

} // namespace zivorev::lsp
