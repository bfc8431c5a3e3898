#pragma once
// Token model and the one-pass lexer.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zivorev {

// ORDER TOKEN: the numbers appear in syntax-error messages and must not change.
enum class TokenType : int32_t {
    Number = 0,
    StringLiteral = 1,
    Plus = 2,
    Minus = 3,
    Star = 4,
    Slash = 5,
    Percent = 6,
    PlusPlus = 7,
    LParen = 8,
    RParen = 9,
    LBrace = 10,
    RBrace = 11,
    LBracket = 12,
    RBracket = 13,
    Semicolon = 14,
    Comma = 15,
    Assign = 16,
    Dot = 17,
    Colon = 18,
    EqualEqual = 19,
    NotEqual = 20,
    Less = 21,
    Greater = 22,
    AndAnd = 23,
    OrOr = 24,
    Bang = 25,
    KwPrint = 26,
    KwInput = 27,
    KwRound = 28,
    KwRandom = 29,
    KwVok = 30,
    KwReadFile = 31, // the four underscore words are never produced: they lex as identifiers
    KwJsonGet = 32,
    KwStrContains = 33,
    KwStrToInt = 34,
    KwInt = 35,
    KwFloat = 36,
    KwString = 37,
    KwBool = 38,
    KwVoid = 39,
    KwTrue = 40,
    KwFalse = 41,
    KwWhile = 42,
    KwFor = 43,
    KwIf = 44,
    KwElse = 45,
    KwArray = 46,
    KwSet = 47,
    KwGet = 48,
    KwSize = 49,
    KwInclude = 50,
    KwUsing = 51,
    KwReturn = 52,
    KwGlobal = 53,
    Identifier = 54,
    EndOfFile = 55,
};

// How a message names a token of kind `t`: "';'", "a name", "the end of the file".
const char* tokenName(TokenType t);

// A token is a view of the text it was read from, which must outlive it: a TokenList or a
// Parser keeps that text. A string literal's view holds its contents with the escapes undone.
struct Token {
    TokenType type;
    int32_t line;
    std::string_view text;
};

// Where `t` starts in `text`, the text it views: a string literal at its opening quote, the end of
// the text at its end. noOffset for a token that views no text.
uint64_t tokenOffset(const Token& t, const std::string& text);

// The tokens of a whole text, with the text they view.
struct TokenList {
    std::shared_ptr<const std::string> text;
    std::vector<Token> tokens;
};

class Lexer {
public:
    explicit Lexer(std::string source);
    // A lexer over the regular file open as `fd`, which it closes, `size` bytes long when opened.
    // The file is read in pieces: once whole by check(), which marks where the pieces end (each
    // after a token), then piece by piece as next() goes on, so that a long script is never held
    // whole. A file that check() reads in one go is not read again.
    Lexer(int fd, uint64_t size);
    // A lexer over the file at `path`, or null when it cannot be opened: a regular file that has
    // a size is read in pieces, anything else whole, at once. Throws std::bad_alloc when the file
    // holds more than readLimit() bytes.
    static std::unique_ptr<Lexer> open(const std::string& path);
    ~Lexer();
    Lexer(const Lexer&) = delete;
    Lexer& operator=(const Lexer&) = delete;

    // Scans the whole text once; throws RuntimeError on a byte no rule accepts.
    // Each Lexer serves exactly one call, and only one given its text whole.
    TokenList tokenize();
    // Scans the whole text as tokenize does, keeping no token, then starts over for next().
    // Reading a file, throws std::bad_alloc when it holds more than readLimit() bytes.
    void check();
    // The next token; EndOfFile, again and again, at the end of the text. Its view stays valid
    // while sharedText() does, or, reading a file, until release() lets go of its piece.
    Token next();
    int32_t currentLine() const { return line; }
    // The text, or reading a file the piece at hand.
    std::shared_ptr<const std::string> sharedText() const { return source; }
    // Where `t`, a token of this lexer whose piece is still held, starts in the text.
    uint64_t offsetOf(const Token& t) const {
        // The newest piece first: a token at the start of a piece may also be where the one
        // before it ends, and most tokens asked about are of the newest.
        const uintptr_t at = reinterpret_cast<uintptr_t>(t.text.data()) -
                             reinterpret_cast<uintptr_t>(source->data());
        if (at <= source->size() && t.text.data() != nullptr)
            return base + at - (t.type == TokenType::StringLiteral ? 1 : 0);
        return olderOffsetOf(t);
    }
    // Lets go of the pieces before the one that `t`, a token of this lexer, views.
    void release(const Token& t) {
        if (!older.empty()) releaseOlder(t);
    }

private:
    // A piece of the text, and where it starts in the file.
    struct Piece {
        uint64_t start;
        std::shared_ptr<std::string> text;
    };

    std::shared_ptr<std::string> source; // the text, or the piece being scanned or read last
    uint64_t base = 0;                   // where `source` starts in the text
    uint64_t pos = 0;                    // in `source`
    int32_t line = 1;
    // While checking, string literals are scanned without undoing their escapes in place.
    bool checking = false;
    // While checking a file, `source` is followed by more of the text: a scan that reaches its
    // end (or the byte before it) is cut short, and is done again once more has been read.
    bool partial = false;

    int fd = -1;
    uint64_t expected = 0;      // the file's size when opened
    uint64_t checkedEnd = 0;    // how much of the file check() read
    std::vector<uint64_t> cuts; // where each piece but the last ends
    size_t nextPiece = 0;
    uint64_t nextStart = 0;   // where the next piece starts
    std::vector<Piece> older; // pieces before `source` whose tokens may still be in use

    // Scans up to the end of the next token into `out`; false at the end of the text.
    bool scanToken(Token& out);
    uint64_t shebangEnd() const;
    Token scanNumber();
    Token scanString();
    Token scanWord();
    std::string_view view(uint64_t start, uint64_t end) const {
        return std::string_view(source->data() + start, end - start);
    }
    uint64_t olderOffsetOf(const Token& t) const;
    void releaseOlder(const Token& t);
    void checkFile();
    bool loadPiece();
};

} // namespace zivorev
