#pragma once
// Token model and the one-pass lexer.
#include <cstdint>
#include <string>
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

struct Token {
    TokenType type;
    std::string value;
    int32_t line;
};

class Lexer {
public:
    explicit Lexer(std::string source);

    // Scans the whole text once; throws RuntimeError on a byte no rule accepts.
    // Each Lexer serves exactly one call.
    std::vector<Token> tokenize();
    // Scans the whole text as tokenize does, keeping no token, then starts over for next().
    void check();
    // The next token; EndOfFile, again and again, at the end of the text.
    Token next();
    int32_t currentLine() const { return line; }

private:
    std::string source;
    uint64_t pos = 0;
    int32_t line = 1;

    // Scans up to the end of the next token and appends it; false at the end of the text.
    bool scanToken(std::vector<Token>& out);
    uint64_t shebangEnd() const;
    void scanNumber(std::vector<Token>& out);
    void scanString(std::vector<Token>& out);
    void scanWord(std::vector<Token>& out);
};

} // namespace zivorev
