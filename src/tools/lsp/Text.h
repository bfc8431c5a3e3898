#pragma once
// Places in a document as the protocol names them: lines from 0 and columns counted in UTF-16
// code units or in bytes, whichever the client agreed to. Texts are bytes; a byte that starts no
// valid UTF-8 sequence counts as one unit, so any text has a position for every offset.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zivorev::lsp {

enum class Encoding { Utf16, Utf8 };

struct Position {
    uint32_t line = 0;
    uint32_t character = 0;
};

// The line starts of a text: "\n", "\r\n" and a lone "\r" each end a line, as editors count them.
class Lines {
public:
    explicit Lines(std::string_view text);
    Position position(uint64_t offset, Encoding encoding) const;
    // The offset of `p`, clamped to its line (a column past the end is the line's end) and to the
    // text (a line past the last is the end of the text).
    uint64_t offset(Position p, Encoding encoding) const;
    size_t count() const { return starts.size(); }
    // The line (from 0) that `offset` stands on.
    size_t lineAt(uint64_t offset) const;
    // The offset of the first byte of `line` and of the line break that ends it.
    uint64_t lineStart(size_t line) const { return starts[line]; }
    uint64_t lineEnd(size_t line) const;

private:
    std::string_view text;
    std::vector<uint64_t> starts;
    // Whether each line is all ASCII, where a column is a byte count whatever the encoding; this
    // keeps the positions on long lines from costing a scan each.
    std::vector<bool> ascii;
};

// The local path a "file:" URI names, with its escapes undone; empty for any other URI.
std::string uriToPath(std::string_view uri);
std::string pathToUri(std::string_view path);

} // namespace zivorev::lsp
