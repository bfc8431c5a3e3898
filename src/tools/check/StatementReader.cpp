#include "StatementReader.h"

#include <algorithm>

namespace zivorev::check {

StatementReader::StatementReader(std::unique_ptr<Lexer> lexer, const std::string& currentFile,
                                 bool included)
    : parser(std::move(lexer), scope) {
    parser.currentFile = currentFile;
    parser.isIncluded = included;
    parser.includeHook = [](std::string, Context&, std::string) {};
    parser.onFunction = [](const syntax::FuncDefNode&) {};
}

syntax::NodePtr StatementReader::next() {
    if (parser.atEnd()) return nullptr;
    parser.dropParsed();
    return parser.statement();
}

size_t StatementReader::at(uint64_t offset) const {
    const std::vector<Token>& held = parser.heldTokens();
    const auto found = std::partition_point(
        held.begin(), held.end(), [&](const Token& t) { return parser.offsetOf(t) < offset; });
    if (found == held.end() || parser.offsetOf(*found) != offset) return held.size();
    return size_t(found - held.begin());
}

} // namespace zivorev::check
