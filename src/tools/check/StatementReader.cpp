#include "StatementReader.h"

#include <algorithm>

namespace zivorev::check {

StatementReader::StatementReader(std::unique_ptr<Lexer> lexer, const std::string& currentFile,
                                 bool included)
    : reader(interpreter, std::move(lexer), currentFile, included) {}

syntax::NodePtr StatementReader::next() {
    return reader.next();
}

size_t StatementReader::at(uint64_t offset) const {
    const std::vector<Token>& held = reader.tokens();
    const auto found = std::partition_point(
        held.begin(), held.end(), [&](const Token& t) { return reader.offsetOf(t) < offset; });
    if (found == held.end() || reader.offsetOf(*found) != offset) return held.size();
    return size_t(found - held.begin());
}

} // namespace zivorev::check
