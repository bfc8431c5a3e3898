#include "ErrorReport.h"

#include "Include.h"
#include "Lexer.h"
#include "Parser.h"
#include "runtime/Error.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zivorev {

namespace {

// Where each token of a text starts and ends, found by the lexer's own rules, and where the scan
// stopped on a byte no rule accepts.
struct Spans {
    std::vector<size_t> start, end;
    std::vector<int32_t> line; // as the lexer counts: newlines inside strings do not count
    size_t failedAt = std::string::npos;
};

bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isWordStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

Spans scan(std::string_view s) {
    Spans out;
    const size_t n = s.size();
    size_t pos = 0;
    int32_t line = 1;
    if (n >= 2 && s[0] == '#' && s[1] == '!')
        while (pos < n && s[pos] != '\n')
            ++pos;
    auto add = [&](size_t from) {
        out.start.push_back(from);
        out.end.push_back(pos);
        out.line.push_back(line);
    };
    while (pos < n) {
        const unsigned char c = s[pos];
        const unsigned char next = pos + 1 < n ? s[pos + 1] : 0;
        const size_t from = pos;
        if (isSpace(c)) {
            if (c == '\n') ++line;
            ++pos;
        } else if (c == '/' && next == '/') {
            while (pos < n && s[pos] != '\n')
                ++pos;
        } else if (isDigit(c)) {
            while (pos < n && isDigit(s[pos]))
                ++pos;
            if (pos + 1 < n && s[pos] == '.' && isDigit(s[pos + 1])) {
                ++pos;
                while (pos < n && isDigit(s[pos]))
                    ++pos;
            }
            add(from);
        } else if (c == '"') {
            ++pos;
            while (pos < n && s[pos] != '"')
                pos += s[pos] == '\\' && pos + 1 < n ? 2 : 1;
            if (pos < n) ++pos;
            add(from);
        } else if (isWordStart(c)) {
            while (pos < n && (isWordStart(s[pos]) || isDigit(s[pos])))
                ++pos;
            add(from);
        } else if (pos + 1 < n && std::string_view("=!+&|").find(char(c)) != std::string::npos &&
                   next == (c == '!' ? '=' : c)) {
            pos += 2;
            add(from);
        } else if (std::string_view("+-*/%(){}[];,=.:<>!").find(char(c)) != std::string::npos) {
            ++pos;
            add(from);
        } else {
            out.failedAt = pos;
            return out;
        }
    }
    out.start.push_back(n); // the end of the file
    out.end.push_back(n);
    out.line.push_back(line);
    return out;
}

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The index of the token a syntax error stands at: the file is parsed again, running nothing,
// up to the same error. Negative when the parse does not fail the same way.
long failingToken(TokenList tokens, const std::string& message, bool included) {
    Parser parser(std::move(tokens));
    parser.isIncluded = included;
    parser.includeHook = [](std::string, Context&, std::string) {};
    try {
        while (parser.tokens[parser.pos].type != TokenType::EndOfFile)
            parser.statement();
    } catch (const RuntimeError& e) {
        if (e.message() == message) return long(parser.pos);
    } catch (...) {
    }
    return -1;
}

const char* const tokenNames[] = {
    "a number",     "a string",
    "'+'",          "'-'",
    "'*'",          "'/'",
    "'%'",          "'++'",
    "'('",          "')'",
    "'{'",          "'}'",
    "'['",          "']'",
    "';'",          "','",
    "'='",          "'.'",
    "':'",          "'=='",
    "'!='",         "'<'",
    "'>'",          "'&&'",
    "'||'",         "'!'",
    "'print'",      "'input'",
    "'round'",      "'random'",
    "'vok'",        "'read_file'",
    "'json_get'",   "'str_contains'",
    "'str_to_int'", "'int'",
    "'float'",      "'string'",
    "'bool'",       "'void'",
    "'true'",       "'false'",
    "'while'",      "'for'",
    "'if'",         "'else'",
    "'array'",      "'set'",
    "'get'",        "'size'",
    "'include'",    "'using'",
    "'return'",     "'global'",
    "a name",       "the end of the file",
};

std::string hintFor(const std::string& message) {
    constexpr std::string_view expected = "Syntax Error: Expected token ";
    if (startsWith(message, expected)) {
        const long kind = std::strtol(message.c_str() + expected.size(), nullptr, 10);
        if (kind < 0 || kind > 55) return {};
        return "expected " + std::string(tokenNames[kind]) + " (token " + std::to_string(kind) +
               ")";
    }
    if (startsWith(message, "Parser Error: Unexpected token "))
        return "expected a value: a number, a string, true, false, a name, a call or '('";
    if (startsWith(message, "Unknown statement "))
        return "a statement starts with a type, a keyword, '{', or a name followed by '=', '(' "
               "or '++'";
    if (startsWith(message, "Runtime Error: Unknown character "))
        return "no token starts with this character; a comment starts with //";
    if (message == "stoi")
        return "a text that is no integer was read as one here, by arithmetic, '++', an array "
               "index or a built-in";
    if (message == "stod")
        return "a text that is no number was read as one here, by a comparison with a number or "
               "by arithmetic with a float";
    return {};
}

// The most of a source line an error report shows, and of that the most before the offending
// token: a generated script can hold megabytes on one line.
constexpr size_t excerptWidth = 160;
constexpr size_t excerptBefore = 80;

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The source line that holds `at`, indented, and under it a caret under the `width` bytes from
// `at` when `width` is not 0. A line longer than excerptWidth is cut to a window around `at`,
// never inside a UTF-8 sequence, with "..." where it was cut.
std::string excerpt(const std::string& text, size_t at, size_t width, const char* on,
                    const char* off) {
    const size_t lineStart =
        text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (lineEnd > at && text[lineEnd - 1] == '\r') --lineEnd;
    size_t from = lineStart, to = lineEnd;
    if (to - from > excerptWidth) {
        // What the line's end leaves of the window goes before the token.
        from = at - std::min(at - lineStart, excerptBefore);
        to = std::min(lineEnd, from + excerptWidth);
        from = std::max(lineStart, std::min(from, to - excerptWidth));
        while (from > lineStart && from < at && continuationByte(text[from]))
            ++from;
        while (to < lineEnd && to > at + 1 && continuationByte(text[to]))
            --to;
    }
    const std::string_view cutBefore = from > lineStart ? "..." : "";
    const std::string_view cutAfter = to < lineEnd ? "..." : "";
    std::string out = "    ";
    out.append(cutBefore).append(text, from, to - from).append(cutAfter) += '\n';
    if (width > 0) {
        out += "    ";
        out.append(cutBefore.size(), ' ');
        for (size_t i = from; i < at; ++i)
            out += text[i] == '\t' ? '\t' : ' ';
        const size_t shown = std::min(width, to > at ? to - at : 0);
        out.append(on).append(std::max<size_t>(shown, 1), '^').append(off) += '\n';
    }
    return out;
}

} // namespace

bool colourErrors() {
    const char* noColour = std::getenv("NO_COLOR");
    return isatty(STDERR_FILENO) && !(noColour && *noColour);
}

std::string errorDetails(const std::string& message, int32_t line, uint32_t file, bool colour,
                         const std::string& exactHint) {
    if (message == "Runtime Error: Out of memory") return {};
    const std::string& path = sourceFile(file);
    std::string text;
    // Only a regular file reads the same twice: a pipe or FIFO would wait for a writer.
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readWholeFile(path, text))
        return {};
    const Spans spans = scan(text);

    // The offending byte or token, where the error is one the reading of the file raised.
    size_t at = std::string::npos, width = 0;
    if (startsWith(message, "Runtime Error: Unknown character ")) {
        at = spans.failedAt;
        width = 1;
    } else if (startsWith(message, "Syntax Error: ") || startsWith(message, "Parser Error: ") ||
               startsWith(message, "Unknown statement ")) {
        try {
            TokenList tokens = Lexer(text).tokenize();
            if (tokens.tokens.size() == spans.start.size()) {
                const long index = failingToken(std::move(tokens), message, file != 0);
                if (index >= 0) {
                    at = spans.start[size_t(index)];
                    width = spans.end[size_t(index)] - at;
                }
            }
        } catch (...) {
        }
    }
    if (at == std::string::npos) {
        // Else the statement's line: the first token the lexer counted on it.
        for (size_t i = 0; i + 1 < spans.start.size(); ++i)
            if (spans.line[i] == line) {
                at = spans.start[i];
                break;
            }
    }

    std::string out;
    const std::string hint = exactHint.empty() ? hintFor(message) : exactHint;
    const char* on = colour ? "\033[1;31m" : "";
    const char* off = colour ? "\033[0m" : "";
    if (at == std::string::npos || at >= text.size()) {
        out = "  in " + path + (at == text.size() && width == 0 ? ", at its end" : "") + "\n";
    } else {
        const long physical = 1 + long(std::count(text.begin(), text.begin() + long(at), '\n'));
        out = "  in " + path + ", line " + std::to_string(physical) + ":\n" +
              excerpt(text, at, width, on, off);
    }
    if (!hint.empty()) out += std::string("  ") + on + hint + off + "\n";
    return out;
}

} // namespace zivorev
