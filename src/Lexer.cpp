#include "Lexer.h"

#include "runtime/Error.h"

#include <string_view>

namespace zivorev {

namespace {

// The "C" locale classes, spelled out so no locale can change them.
bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isWordByte(unsigned char c) {
    return isLetter(c) || isDigit(c) || c == '_';
}

struct Keyword {
    std::string_view text;
    TokenType type;
};

constexpr Keyword keywords[] = {
    {"print", TokenType::KwPrint},     {"input", TokenType::KwInput},
    {"round", TokenType::KwRound},     {"random", TokenType::KwRandom},
    {"vok", TokenType::KwVok},         {"int", TokenType::KwInt},
    {"float", TokenType::KwFloat},     {"string", TokenType::KwString},
    {"bool", TokenType::KwBool},       {"void", TokenType::KwVoid},
    {"true", TokenType::KwTrue},       {"false", TokenType::KwFalse},
    {"while", TokenType::KwWhile},     {"for", TokenType::KwFor},
    {"if", TokenType::KwIf},           {"else", TokenType::KwElse},
    {"array", TokenType::KwArray},     {"set", TokenType::KwSet},
    {"get", TokenType::KwGet},         {"size", TokenType::KwSize},
    {"include", TokenType::KwInclude}, {"using", TokenType::KwUsing},
    {"return", TokenType::KwReturn},   {"global", TokenType::KwGlobal},
};

TokenType singleByteKind(unsigned char c, bool& found) {
    found = true;
    switch (c) {
    case '+':
        return TokenType::Plus;
    case '-':
        return TokenType::Minus;
    case '*':
        return TokenType::Star;
    case '/':
        return TokenType::Slash;
    case '%':
        return TokenType::Percent;
    case '(':
        return TokenType::LParen;
    case ')':
        return TokenType::RParen;
    case '{':
        return TokenType::LBrace;
    case '}':
        return TokenType::RBrace;
    case '[':
        return TokenType::LBracket;
    case ']':
        return TokenType::RBracket;
    case ';':
        return TokenType::Semicolon;
    case ',':
        return TokenType::Comma;
    case '=':
        return TokenType::Assign;
    case '.':
        return TokenType::Dot;
    case ':':
        return TokenType::Colon;
    case '<':
        return TokenType::Less;
    case '>':
        return TokenType::Greater;
    case '!':
        return TokenType::Bang;
    default:
        found = false;
        return TokenType::EndOfFile;
    }
}

bool isPair(unsigned char ch, unsigned char next) {
    return (ch == '=' && next == '=') || (ch == '!' && next == '=') || (ch == '+' && next == '+') ||
           (ch == '&' && next == '&') || (ch == '|' && next == '|');
}

} // namespace

Lexer::Lexer(std::string source) : source(std::move(source)) {}

std::vector<Token> Lexer::tokenize() {
    // The vector grows as the tokens come, so it never holds much more room than they need; the
    // interpreter itself never keeps all of a file's tokens (see Parser's streaming constructor).
    std::vector<Token> out;
    while (scanToken(out)) {
    }
    out.push_back({TokenType::EndOfFile, std::string(), line});
    return out;
}

void Lexer::check() {
    std::vector<Token> scratch;
    for (;;) {
        scratch.clear();
        if (!scanToken(scratch)) break;
    }
    pos = 0;
    line = 1;
}

Token Lexer::next() {
    std::vector<Token> one;
    if (!scanToken(one)) return {TokenType::EndOfFile, std::string(), line};
    return std::move(one.back());
}

// A "#!" line on top makes the file an executable script; the kernel reads it, we skip it. Its
// newline is left to the scan, so it still ends line 1.
uint64_t Lexer::shebangEnd() const {
    const uint64_t n = source.size();
    if (n < 2 || source[0] != '#' || source[1] != '!') return 0;
    const size_t end = source.find('\n');
    return end == std::string::npos ? n : end;
}

bool Lexer::scanToken(std::vector<Token>& out) {
    const uint64_t n = source.size();
    if (pos == 0) pos = shebangEnd();
    while (pos < n) {
        const unsigned char ch = source[pos];
        const bool hasNext = pos + 1 < n;
        const unsigned char next = hasNext ? source[pos + 1] : 0;
        if (isSpace(ch)) {
            if (ch == '\n') ++line;
            ++pos;
            continue;
        }
        if (ch == '/' && hasNext && next == '/') {
            while (pos < n && source[pos] != '\n')
                ++pos;
            continue;
        }
        if (isDigit(ch)) {
            scanNumber(out);
        } else if (ch == '"') {
            scanString(out);
        } else if (isLetter(ch) || ch == '_') {
            scanWord(out);
        } else if (hasNext && isPair(ch, next)) {
            TokenType t = ch == '='   ? TokenType::EqualEqual
                          : ch == '!' ? TokenType::NotEqual
                          : ch == '+' ? TokenType::PlusPlus
                          : ch == '&' ? TokenType::AndAnd
                                      : TokenType::OrOr;
            out.push_back({t, source.substr(pos, 2), line});
            pos += 2;
        } else {
            bool found;
            TokenType t = singleByteKind(ch, found);
            if (!found) {
                throw RuntimeError("Runtime Error: Unknown character '" + std::string(1, char(ch)) +
                                   "' at line " + std::to_string(line));
            }
            out.push_back({t, std::string(1, char(ch)), line});
            ++pos;
        }
        return true;
    }
    return false;
}

// number -> digits [ "." digits ]
void Lexer::scanNumber(std::vector<Token>& out) {
    const uint64_t n = source.size();
    const uint64_t start = pos;
    while (pos < n && isDigit(source[pos]))
        ++pos;
    if (pos + 1 < n && source[pos] == '.' && isDigit(source[pos + 1])) {
        ++pos;
        while (pos < n && isDigit(source[pos]))
            ++pos;
    }
    out.push_back({TokenType::Number, source.substr(start, pos - start), line});
}

// string -> '"' { byte | '\' byte } '"'; an unterminated literal takes the rest of the text.
void Lexer::scanString(std::vector<Token>& out) {
    const uint64_t n = source.size();
    ++pos;
    std::string text;
    while (pos < n && source[pos] != '"') {
        char c = source[pos];
        if (c == '\\' && pos + 1 < n) {
            char e = source[pos + 1];
            switch (e) {
            case 'n':
                c = '\n';
                break;
            case 't':
                c = '\t';
                break;
            case 'r':
                c = '\r';
                break;
            default:
                c = e;
                break;
            }
            pos += 2;
        } else {
            ++pos;
        }
        text.push_back(c);
    }
    if (pos < n) ++pos; // the closing quote
    out.push_back({TokenType::StringLiteral, std::move(text), line});
}

// word -> (letter | "_") { letter | digit | "_" }; a word with an underscore is never a keyword.
void Lexer::scanWord(std::vector<Token>& out) {
    const uint64_t n = source.size();
    const uint64_t start = pos;
    bool underscore = false;
    while (pos < n && isWordByte(source[pos])) {
        if (source[pos] == '_') underscore = true;
        ++pos;
    }
    std::string word = source.substr(start, pos - start);
    TokenType t = TokenType::Identifier;
    if (!underscore) {
        for (const Keyword& k : keywords) {
            if (k.text == word) {
                t = k.type;
                break;
            }
        }
    }
    out.push_back({t, std::move(word), line});
}

} // namespace zivorev
