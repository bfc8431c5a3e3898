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

    // Scans the whole text once; throws RuntimeError on a byte no rule accepts.
    // Each Lexer serves exactly one call.
    TokenList tokenize();
    // Scans the whole text as tokenize does, keeping no token, then starts over for next().
    void check();
    // The next token; EndOfFile, again and again, at the end of the text. Its view stays valid
    // while sharedText() does.
    Token next();
    int32_t currentLine() const { return line; }
    std::shared_ptr<const std::string> sharedText() const { return source; }

private:
    std::shared_ptr<std::string> source;
    uint64_t pos = 0;
    int32_t line = 1;
    // While checking, string literals are scanned without undoing their escapes in place.
    bool checking = false;

    // Scans up to the end of the next token into `out`; false at the end of the text.
    bool scanToken(Token& out);
    uint64_t shebangEnd() const;
    Token scanNumber();
    Token scanString();
    Token scanWord();
    std::string_view view(uint64_t start, uint64_t end) const {
        return std::string_view(source->data() + start, end - start);
    }
};

} // namespace zivorev
