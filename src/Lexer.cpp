#include "Lexer.h"

#include "runtime/Error.h"

#include <cstring>
#include <initializer_list>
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

TokenType among(std::string_view word, std::initializer_list<Keyword> candidates) {
    for (const Keyword& k : candidates)
        if (k.text == word) return k.type;
    return TokenType::Identifier;
}

// The keyword `word` spells, else Identifier; the first byte leaves at most four to compare.
TokenType wordKind(std::string_view word) {
    using T = TokenType;
    switch (word[0]) {
    case 'a':
        return among(word, {{"array", T::KwArray}});
    case 'b':
        return among(word, {{"bool", T::KwBool}});
    case 'e':
        return among(word, {{"else", T::KwElse}});
    case 'f':
        return among(word, {{"float", T::KwFloat}, {"false", T::KwFalse}, {"for", T::KwFor}});
    case 'g':
        return among(word, {{"get", T::KwGet}, {"global", T::KwGlobal}});
    case 'i':
        return among(
            word,
            {{"int", T::KwInt}, {"if", T::KwIf}, {"input", T::KwInput}, {"include", T::KwInclude}});
    case 'p':
        return among(word, {{"print", T::KwPrint}});
    case 'r':
        return among(word,
                     {{"return", T::KwReturn}, {"round", T::KwRound}, {"random", T::KwRandom}});
    case 's':
        return among(word, {{"string", T::KwString}, {"set", T::KwSet}, {"size", T::KwSize}});
    case 't':
        return among(word, {{"true", T::KwTrue}});
    case 'u':
        return among(word, {{"using", T::KwUsing}});
    case 'v':
        return among(word, {{"void", T::KwVoid}, {"vok", T::KwVok}});
    case 'w':
        return among(word, {{"while", T::KwWhile}});
    default:
        return T::Identifier;
    }
}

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

Lexer::Lexer(std::string text) : source(std::make_shared<std::string>(std::move(text))) {}

TokenList Lexer::tokenize() {
    // The vector grows as the tokens come, so it never holds much more room than they need; the
    // interpreter itself never keeps all of a file's tokens (see Parser's streaming constructor).
    std::vector<Token> out;
    Token t;
    while (scanToken(t))
        out.push_back(t);
    out.push_back({TokenType::EndOfFile, line, view(source->size(), source->size())});
    return {source, std::move(out)};
}

void Lexer::check() {
    checking = true;
    Token scratch;
    while (scanToken(scratch)) {
    }
    checking = false;
    pos = 0;
    line = 1;
}

Token Lexer::next() {
    Token t;
    if (!scanToken(t)) return {TokenType::EndOfFile, line, view(source->size(), source->size())};
    return t;
}

// A "#!" line on top makes the file an executable script; the kernel reads it, we skip it. Its
// newline is left to the scan, so it still ends line 1.
uint64_t Lexer::shebangEnd() const {
    const std::string& s = *source;
    const uint64_t n = s.size();
    if (n < 2 || s[0] != '#' || s[1] != '!') return 0;
    const size_t end = s.find('\n');
    return end == std::string::npos ? n : end;
}

bool Lexer::scanToken(Token& out) {
    const char* const s = source->data();
    const uint64_t n = source->size();
    // Blanks and comments, with the cursor and the line count held locally: most of a script's
    // bytes pass here.
    uint64_t p = pos == 0 ? shebangEnd() : pos;
    int32_t lines = line;
    for (;;) {
        while (p < n && isSpace(s[p])) {
            if (s[p] == '\n') ++lines;
            ++p;
        }
        if (p + 1 < n && s[p] == '/' && s[p + 1] == '/') {
            const void* end = std::memchr(s + p, '\n', n - p);
            p = end ? uint64_t(static_cast<const char*>(end) - s) : n;
            continue;
        }
        break;
    }
    pos = p;
    line = lines;
    if (p >= n) return false;
    const unsigned char ch = s[p];
    const bool hasNext = p + 1 < n;
    const unsigned char next = hasNext ? s[p + 1] : 0;
    if (isDigit(ch)) {
        out = scanNumber();
    } else if (ch == '"') {
        out = scanString();
    } else if (isLetter(ch) || ch == '_') {
        out = scanWord();
    } else if (hasNext && isPair(ch, next)) {
        TokenType t = ch == '='   ? TokenType::EqualEqual
                      : ch == '!' ? TokenType::NotEqual
                      : ch == '+' ? TokenType::PlusPlus
                      : ch == '&' ? TokenType::AndAnd
                                  : TokenType::OrOr;
        out = {t, line, view(pos, pos + 2)};
        pos += 2;
    } else {
        bool found;
        TokenType t = singleByteKind(ch, found);
        if (!found) {
            throw PlacedError("Runtime Error: Unknown character '" + std::string(1, char(ch)) +
                                  "' at line " + std::to_string(line),
                              p, 1);
        }
        out = {t, line, view(pos, pos + 1)};
        ++pos;
    }
    return true;
}

// number -> digits [ "." digits ]
Token Lexer::scanNumber() {
    const std::string& s = *source;
    const uint64_t n = s.size();
    const uint64_t start = pos;
    while (pos < n && isDigit(s[pos]))
        ++pos;
    if (pos + 1 < n && s[pos] == '.' && isDigit(s[pos + 1])) {
        ++pos;
        while (pos < n && isDigit(s[pos]))
            ++pos;
    }
    return {TokenType::Number, line, view(start, pos)};
}

// string -> '"' { byte | '\' byte } '"'; an unterminated literal takes the rest of the text.
// The contents, escapes undone, are written over the literal itself: they are never longer, and
// the scan never reads those bytes again. A check leaves the text as it is for the scan after it.
Token Lexer::scanString() {
    std::string& s = *source;
    const uint64_t n = s.size();
    ++pos;
    const uint64_t start = pos;
    uint64_t end = start;
    while (pos < n && s[pos] != '"') {
        char c = s[pos];
        if (c == '\\' && pos + 1 < n) {
            char e = s[pos + 1];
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
        if (!checking) s[end] = c;
        ++end;
    }
    if (pos < n) ++pos; // the closing quote
    return {TokenType::StringLiteral, line, view(start, end)};
}

// word -> (letter | "_") { letter | digit | "_" }; a word with an underscore is never a keyword.
Token Lexer::scanWord() {
    const std::string& s = *source;
    const uint64_t n = s.size();
    const uint64_t start = pos;
    uint64_t p = pos;
    bool underscore = false;
    while (p < n && isWordByte(s[p])) {
        if (s[p] == '_') underscore = true;
        ++p;
    }
    pos = p;
    const std::string_view word = view(start, p);
    return {underscore ? TokenType::Identifier : wordKind(word), line, word};
}

const char* tokenName(TokenType t) {
    // ORDER TOKEN
    static const char* const names[] = {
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
    static_assert(sizeof names / sizeof names[0] == size_t(TokenType::EndOfFile) + 1);
    return names[size_t(t)];
}

uint64_t tokenOffset(const Token& t, const std::string& text) {
    if (t.text.data() == nullptr) return noOffset;
    const uint64_t at = uint64_t(t.text.data() - text.data());
    return t.type == TokenType::StringLiteral ? at - 1 : at; // the view starts after the quote
}

} // namespace zivorev
