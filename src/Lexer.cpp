#include "Lexer.h"

#include "FileRead.h"
#include "runtime/Error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// How much of a file a piece holds, give or take a token: the most of a long script held at once
// while its statements run, when no statement is longer.
constexpr uint64_t pieceSize = uint64_t(1) << 14;
// A file no longer than this is read in one go, and held whole: read again in pieces, it would
// cost more than it saves.
constexpr uint64_t wholeSize = uint64_t(1) << 16;

bool isPair(unsigned char ch, unsigned char next) {
    return (ch == '=' && next == '=') || (ch == '!' && next == '=') || (ch == '+' && next == '+') ||
           (ch == '&' && next == '&') || (ch == '|' && next == '|');
}

} // namespace

Lexer::Lexer(std::string text) : source(std::make_shared<std::string>(std::move(text))) {}

Lexer::Lexer(int file, uint64_t size)
    : source(std::make_shared<std::string>()), fd(file), expected(size) {}

std::unique_ptr<Lexer> Lexer::open(const std::string& path) {
    struct stat st;
    const int fd = openToRead(path, st);
    if (fd < 0) return nullptr;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        auto lexer = std::make_unique<Lexer>(fd, uint64_t(st.st_size));
        if (uint64_t(st.st_size) > readLimit()) readTooLarge();
        return lexer;
    }
    std::string text;
    try {
        readOpenFile(fd, st, text);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return std::make_unique<Lexer>(std::move(text));
}

Lexer::~Lexer() {
    if (fd >= 0) ::close(fd);
}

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
    if (fd >= 0) {
        checkFile();
        return;
    }
    checking = true;
    Token scratch;
    while (scanToken(scratch)) {
    }
    checking = false;
    pos = 0;
    line = 1;
}

// Reads the file block by block into one buffer that keeps only what follows the last whole
// token, and notes a cut after the first token that ends a piece's size past the last cut.
void Lexer::checkFile() {
    const uint64_t limit = readLimit();
    std::string& buffer = *source;
    checking = true;
    partial = true;
    uint64_t read = 0;
    uint64_t lastCut = 0;
    Token scratch;
    while (partial) {
        const uint64_t from = pos;
        const int32_t fromLine = line;
        // A token's end is sure once two bytes beyond it are seen (a number looks at "." and the
        // digit after it).
        if (scanToken(scratch) && pos + 1 < buffer.size()) {
            if (base + pos - lastCut >= pieceSize) {
                lastCut = base + pos;
                cuts.push_back(lastCut);
            }
            continue;
        }
        // Cut short: scanned again with more. What is kept and read at least doubles, so that a
        // long token is scanned a few times only.
        pos = 0;
        line = fromLine;
        buffer.erase(0, size_t(from));
        base += from;
        uint64_t want = std::min(
            std::max(read == 0 ? wholeSize : pieceSize, uint64_t(buffer.size())), limit - read + 1);
        if (read < expected) want = std::min(want, expected - read);
        const size_t kept = buffer.size();
        buffer.reserve(kept + size_t(want));
        buffer.resize(kept + size_t(want));
        const size_t got = readAt(fd, read, buffer.data() + kept, size_t(want));
        buffer.resize(kept + got);
        read += got;
        if (got < want) {
            partial = false;
        } else if (read == expected) {
            // Read up to the size it had: whether it ends there, a read of one byte tells.
            char probe;
            if (readAt(fd, read, &probe, 1) == 1) {
                buffer += probe;
                ++read;
            } else {
                partial = false;
            }
        }
        if (read > limit) readTooLarge();
    }
    // The rest of the file is in the buffer.
    checkedEnd = read;
    if (base == 0 && cuts.empty()) {
        // Read in one go, and so never cut: the text is its only piece, and is not read again.
        while (scanToken(scratch)) {
        }
        nextStart = checkedEnd;
    } else {
        while (scanToken(scratch)) {
            if (base + pos - lastCut >= pieceSize) {
                lastCut = base + pos;
                cuts.push_back(lastCut);
            }
        }
        source = std::make_shared<std::string>();
        base = 0;
    }
    checking = false;
    pos = 0;
    line = 1;
}

// The next piece of the file, as check() cut it; false when none is left.
bool Lexer::loadPiece() {
    if (fd < 0 || nextStart >= checkedEnd) return false;
    const uint64_t end = nextPiece < cuts.size() ? cuts[nextPiece] : checkedEnd;
    auto piece = std::make_shared<std::string>(size_t(end - nextStart), '\0');
    const size_t got = readAt(fd, nextStart, piece->data(), piece->size());
    if (got < piece->size()) { // the file shrank since: it ends here
        piece->resize(got);
        checkedEnd = nextStart + got;
    }
    if (nextPiece > 0) older.push_back({base, std::move(source)});
    source = std::move(piece);
    base = nextStart;
    pos = 0;
    nextStart = end;
    ++nextPiece;
    return true;
}

Token Lexer::next() {
    Token t;
    while (!scanToken(t))
        if (!loadPiece()) return {TokenType::EndOfFile, line, view(source->size(), source->size())};
    return t;
}

namespace {

bool within(const char* at, const std::string& text) {
    const auto p = reinterpret_cast<uintptr_t>(at);
    const auto from = reinterpret_cast<uintptr_t>(text.data());
    return p >= from && p <= from + text.size();
}

} // namespace

uint64_t Lexer::olderOffsetOf(const Token& t) const {
    if (t.text.data() == nullptr) return noOffset;
    for (auto it = older.rbegin(); it != older.rend(); ++it) {
        if (!within(t.text.data(), *it->text)) continue;
        const uint64_t at = it->start + uint64_t(t.text.data() - it->text->data());
        return t.type == TokenType::StringLiteral ? at - 1 : at; // the view starts after the quote
    }
    return noOffset;
}

void Lexer::releaseOlder(const Token& t) {
    if (within(t.text.data(), *source)) {
        older.clear();
        return;
    }
    for (size_t i = older.size(); i-- > 1;) {
        if (within(t.text.data(), *older[i].text)) {
            older.erase(older.begin(), older.begin() + std::ptrdiff_t(i));
            return;
        }
    }
}

// A "#!" line on top makes the file an executable script; the kernel reads it, we skip it. Its
// newline is left to the scan, so it still ends line 1.
uint64_t Lexer::shebangEnd() const {
    if (base != 0) return 0;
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
    // Unless the text ends here, a token needs the byte after its first to tell '&' from "&&".
    if (p + 1 >= n && (p >= n || partial)) return false;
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
                              base + p, 1);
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
