#include "ErrorReport.h"

#include "FileRead.h"
#include "Include.h"
#include "Lexer.h"
#include "Spelling.h"
#include "Utf8.h"
#include "functions/Builtins.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zivorev {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// How many bytes the string literal whose opening quote is at `at` spans, quotes included; an
// unterminated one (`closed` false) runs to the end of the text.
size_t literalWidth(std::string_view text, size_t at, bool* closed = nullptr) {
    size_t pos = at + 1;
    while (pos < text.size() && text[pos] != '"')
        pos += text[pos] == '\\' && pos + 1 < text.size() ? 2 : 1;
    if (closed) *closed = pos < text.size();
    if (pos < text.size()) ++pos;
    return pos - at;
}

// One character as a report shows it: `bytes` of the text, shown as `shown`, `columns` wide on a
// terminal (a tab is aligned by copying it).
struct Shown {
    size_t bytes;
    std::string shown;
    size_t columns;
};

Shown showAt(std::string_view text, size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\t') return {1, "\t", 1};
    if (c >= 0x80)
        if (const size_t n = utf8Length(text, at)) return {n, std::string(text.substr(at, n)), 1};
    if (c < 0x20 || c >= 0x7f) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        return {1, buf, 4};
    }
    return {1, std::string(1, char(c)), 1};
}

// The one-line form of a token's text for a hint, cut at 40 bytes.
std::string quoted(std::string_view text) {
    constexpr size_t shown = 40;
    std::string out(1, '\'');
    out += printable(text.substr(0, shown));
    out += text.size() > shown ? "...'" : "'";
    return out;
}

struct Position {
    size_t line, column;
};

// The physical line and the byte column of `at`, from 1.
Position positionOf(std::string_view text, size_t at) {
    const size_t line = 1 + size_t(std::count(text.begin(), text.begin() + long(at), '\n'));
    const size_t lineStart = at == 0 ? 0 : text.rfind('\n', at - 1);
    return {line, lineStart == std::string_view::npos || at == 0 ? at + 1 : at - lineStart};
}

std::string lineAndColumn(std::string_view text, size_t at) {
    const Position p = positionOf(text, at);
    return "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
}

// The name a "... 'NAME' not found!" message quotes.
std::string quotedName(const std::string& message) {
    const size_t open = message.find('\'');
    const size_t close = message.rfind("' not found!");
    return open == std::string::npos || close == std::string::npos || close <= open
               ? std::string()
               : message.substr(open + 1, close - open - 1);
}

enum class NameKind { Variable, Array, Function };

// The names `text` declares that a misspelt name of `kind` may have meant: for variables and
// arrays those declared before `before`, for functions all the file defines, with the built-ins,
// and the keywords.
std::vector<std::string> knownNames(const std::string& text, size_t before, NameKind kind) {
    std::vector<std::string> names = keywordWords();
    if (kind == NameKind::Function)
        for (std::string_view name : builtinNames())
            names.emplace_back(name);
    TokenList list;
    try {
        list = Lexer(text).tokenize();
    } catch (const std::exception&) {
        return names;
    }
    const std::vector<Token>& t = list.tokens;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i + 1].type != TokenType::Identifier) continue;
        const bool typed = t[i].type >= TokenType::KwInt && t[i].type <= TokenType::KwVoid;
        const bool function = typed && i + 2 < t.size() && t[i + 2].type == TokenType::LParen;
        const bool array = t[i].type == TokenType::KwArray;
        const bool early = tokenOffset(t[i + 1], *list.text) < before;
        bool wanted = false;
        switch (kind) {
        case NameKind::Function:
            wanted = function;
            break;
        case NameKind::Variable:
            wanted = typed && !function && early;
            break;
        case NameKind::Array:
            wanted = (array || (typed && !function)) && early;
            break;
        }
        if (wanted) names.emplace_back(t[i + 1].text);
    }
    return names;
}

std::string didYouMean(const std::string& message, const std::string& text, size_t at) {
    NameKind kind;
    if (startsWith(message, "Runtime Error: Function '"))
        kind = NameKind::Function;
    else if (startsWith(message, "Runtime Error: Variable '"))
        kind = NameKind::Variable;
    else if (startsWith(message, "Runtime Error: Array '"))
        kind = NameKind::Array;
    else
        return {};
    const std::string name = quotedName(message);
    const std::string meant = closestWord(name, knownNames(text, at, kind));
    return meant.empty() ? std::string() : "did you mean `" + meant + "`?";
}

// What a byte no token starts with was meant to be.
std::string unknownCharacterHint(std::string_view text, size_t at) {
    if (at >= text.size()) return {};
    const auto c = static_cast<unsigned char>(text[at]);
    const std::string_view rest = text.substr(at);
    for (std::string_view curly : {"\u201c", "\u201d", "\u2018", "\u2019"})
        if (rest.substr(0, curly.size()) == curly)
            return "a typographic quote: strings are written between straight double quotes, "
                   "as in \"hi\"";
    if (c == '\'') return "strings are written between double quotes, as in \"hello\"";
    if (c == '&') return "there is no '&': 'and' is written '&&'";
    if (c == '|') return "there is no '|': 'or' is written '||'";
    if (c >= 0x80)
        return "names are ASCII letters, digits and '_'; other characters stand only inside a "
               "string";
    if (c < 0x20 || c == 0x7f)
        return quoted(rest.substr(0, 1)) +
               " does not print: it has no place outside a string or a comment";
    return "no token starts with this character; a comment starts with //";
}

std::string hintFor(const std::string& message, const std::string& text, size_t at, bool numbers) {
    constexpr std::string_view expected = "Syntax Error: Expected token ";
    if (startsWith(message, expected)) {
        const long kind = std::strtol(message.c_str() + expected.size(), nullptr, 10);
        if (kind < 0 || kind > long(TokenType::EndOfFile)) return {};
        std::string hint = "expected " + std::string(tokenName(TokenType(kind)));
        if (numbers) hint += " (token " + std::to_string(kind) + ")";
        return hint;
    }
    if (startsWith(message, "Parser Error: Unexpected token "))
        return "expected a value: a number, a string, true, false, a name, a call or '('";
    if (startsWith(message, "Unknown statement "))
        return "a statement starts with a type, a keyword, '{', or a name followed by '=', '(' "
               "or '++'";
    if (startsWith(message, "Runtime Error: Unknown character "))
        return unknownCharacterHint(text, at);
    if (message == "stoi")
        return "a text that is no integer was read as one here, by arithmetic, '++', an array "
               "index or a built-in";
    if (message == "stod")
        return "a text that is no number was read as one here, by a comparison with a number or "
               "by arithmetic with a float";
    return didYouMean(message, text, at);
}

bool syntaxError(const std::string& message) {
    return startsWith(message, "Syntax Error: ") || startsWith(message, "Parser Error: ") ||
           startsWith(message, "Unknown statement ");
}

// The most of a source line an error report shows, and of that the most before the offending
// token: a generated script can hold megabytes on one line.
constexpr size_t excerptWidth = 160;
constexpr size_t excerptBefore = 80;

bool continuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The source line that holds `at`, indented, and under it with `caret` a caret under the `width`
// bytes from `at` (one where `width` is 0). A line longer than excerptWidth is cut to a window
// around `at`, never inside a UTF-8 sequence, with "..." where it was cut. Bytes that do not print
// are shown escaped, and the caret stays under what it marks.
std::string excerpt(const std::string& text, size_t at, size_t width, bool caret, const char* on,
                    const char* off) {
    const size_t before = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
    const size_t lineStart = before == std::string::npos ? 0 : before + 1;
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
    std::string line = "    ", under = "    ";
    line.append(cutBefore);
    under.append(cutBefore.size(), ' ');
    size_t marks = 0;
    for (size_t i = from; i < to;) {
        const Shown s = showAt(std::string_view(text).substr(0, to), i);
        line += s.shown;
        if (i < at)
            under.append(s.shown == "\t" ? "\t" : std::string(s.columns, ' '));
        else if (i < at + width)
            marks += s.columns;
        i += s.bytes;
    }
    line.append(cutAfter) += '\n';
    if (!caret) return line;
    return line + under + on + std::string(std::max<size_t>(marks, 1), '^') + off + '\n';
}

} // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            out += "\\n";
            ++i;
            continue;
        }
        const Shown s = showAt(text, i);
        out += s.shown;
        i += s.bytes;
    }
    return out;
}

ErrorPlace placeError(const std::string& message, uint64_t offset, uint32_t width,
                      const std::string& hint, const ErrorContext& context, const std::string& text,
                      bool numbers) {
    ErrorPlace place{offset <= text.size() ? offset : noOffset, 0,
                     hint.empty() ? context.hint : hint};
    if (place.at == noOffset) return place;
    place.width = width;
    if (width > 0 && place.at < text.size() && text[place.at] == '"')
        place.width = uint32_t(literalWidth(text, place.at));

    // The token before, where the parser names one: a string literal there that runs over a line
    // break swallowed what followed it.
    size_t previousEnd = std::string::npos;
    std::string stringHint;
    bool neverClosed = false;
    if (context.previous < text.size()) {
        const size_t p = context.previous;
        bool closed = true;
        previousEnd =
            std::min<size_t>(text.size(), text[p] == '"' ? p + literalWidth(text, p, &closed)
                                                         : p + context.previousWidth);
        neverClosed = !closed;
        if (text[p] == '"' && (neverClosed || text.find('\n', p) < previousEnd))
            stringHint = "the string opened at " + lineAndColumn(text, p) +
                         (neverClosed ? " is never closed"
                                      : " is not closed on its line: is its closing '\"' missing?");
    }
    // A token that is missing belongs at the end of the one it should follow: a ';' unless the
    // parser saw more, and any token at the end of the text.
    constexpr std::string_view expected = "Syntax Error: Expected token ";
    if (startsWith(message, expected) && previousEnd != std::string::npos &&
        ((place.hint.empty() && std::strtol(message.c_str() + expected.size(), nullptr, 10) ==
                                    long(TokenType::Semicolon)) ||
         place.at == text.size())) {
        place.at = previousEnd;
        place.width = 0;
    }
    if (place.hint.empty() && syntaxError(message)) {
        if (!stringHint.empty()) {
            place.hint = stringHint;
            if (neverClosed) { // the cause stands at its quote
                place.at = context.previous;
                place.width = 1;
            }
        } else if (context.opened < text.size()) {
            place.hint = "the '{' at " + lineAndColumn(text, context.opened) + " is never closed";
        }
    }
    if (place.hint.empty()) place.hint = hintFor(message, text, size_t(place.at), numbers);
    return place;
}

bool colourErrors() {
    const char* noColour = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set.
    return isatty(STDERR_FILENO) && !(noColour && *noColour);
}

std::string errorDetails(const ScriptError& error, const SourceFiles& files, bool colour) {
    const std::string& message = error.message;
    if (message == "Runtime Error: Out of memory") return {};
    const std::string& path = files.path(error.file);
    std::string text;
    // Only a regular file reads the same twice: a pipe or FIFO would wait for a writer.
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !readWholeFile(path, text))
        return {};
    return errorDetailsIn(error, path, text, colour);
}

std::string errorDetailsIn(const ScriptError& error, const std::string& path,
                           const std::string& text, bool colour) {
    const std::string& message = error.message;
    if (message == "Runtime Error: Out of memory") return {};

    const ErrorPlace place =
        placeError(message, error.offset, error.width, error.hint, error.context, text, true);
    const char* on = colour ? "\033[1;31m" : "";
    const char* off = colour ? "\033[0m" : "";
    std::string out;
    if (place.at == noOffset) {
        out = "  at line " + std::to_string(error.line) + " of " + printable(path) + "\n";
    } else {
        const Position p = positionOf(text, size_t(place.at));
        out = "  at " + printable(path) + ":" + std::to_string(p.line) + ":" +
              std::to_string(p.column) + "\n";
        // A token marked, or a place between two; a run-time error points at its statement.
        const bool caret = place.width > 0 || place.at != error.offset || error.width > 0 ||
                           place.at == text.size();
        const bool lastLineEmpty = place.at == text.size() && (text.empty() || text.back() == '\n');
        if (!lastLineEmpty) out += excerpt(text, size_t(place.at), place.width, caret, on, off);
    }
    if (!place.hint.empty()) out += std::string("  ") + on + printable(place.hint) + off + "\n";
    return out;
}

} // namespace zivorev
