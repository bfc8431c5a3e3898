#include "Literals.h"

#include "Lexer.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>

namespace zivorev::check {

namespace {

struct Literal {
    size_t lineBreaks = 0;
    bool closed = false;
};

// The literal whose opening quote is at `quote`, read as the lexer reads it: a backslash takes the
// byte after it, and only an unescaped '"' closes it.
Literal scan(const std::string& text, size_t quote) {
    Literal literal;
    const size_t n = text.size();
    for (size_t pos = quote + 1; pos < n; ++pos) {
        if (text[pos] == '"') {
            literal.closed = true;
            break;
        }
        if (text[pos] == '\\' && pos + 1 < n) ++pos;
        if (text[pos] == '\n') ++literal.lineBreaks;
    }
    return literal;
}

} // namespace

void checkLiterals(const Source& file, std::vector<Finding>& findings) {
    try {
        Lexer lexer(file.text);
        const std::shared_ptr<const std::string> lexed = lexer.sharedText();
        for (Token t = lexer.next(); t.type != TokenType::EndOfFile; t = lexer.next()) {
            if (t.type != TokenType::StringLiteral) continue;
            const uint64_t at = tokenOffset(t, *lexed);
            const Literal literal = scan(file.text, size_t(at));
            const syntax::LineIndex::Position p = file.position(at);
            const auto finding = [&](std::string_view code, std::string message) {
                findings.push_back({file.path, int32_t(p.line), Severity::Warning, code,
                                    std::move(message), int32_t(p.column)});
            };
            // An open literal runs on to the end: its line breaks are no separate fault.
            if (literal.closed && literal.lineBreaks > 0) {
                const std::string count =
                    literal.lineBreaks == 1 ? "one" : std::to_string(literal.lineBreaks);
                finding(code::rawLineBreak,
                        "this string holds a raw line break, which the interpreter's line count "
                        "skips: every line number its messages give below it is " +
                            count + " too low; write \\n in the string instead");
            }
            if (!literal.closed)
                finding(code::unclosedString,
                        "this string is never closed: it runs to the end of the file, taking in "
                        "everything below it; end it with \"");
        }
    } catch (const std::exception&) {
        // A lexical error, or memory short: ZV001 or ZV005 says what.
    }
}

} // namespace zivorev::check
