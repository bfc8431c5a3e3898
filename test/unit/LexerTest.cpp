// Token streams of the lexer: kinds by their fixed numbers, texts and line numbers. Scripts can
// only observe these indirectly, so the tables below pin them down exactly.
#include "Lexer.h"
#include "runtime/Error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using zivorev::Lexer;
using zivorev::RuntimeError;

// A token reduced to plain values that a table row can spell out. The kind is a bare int rather
// than the lexer's enumerator, so a row can state the number itself, and the text is an owned
// string that doesn't depend on the lexer or its source.
struct Tok {
    int kind;
    std::string text;
    int line;
    // Memberwise equality is what lets EXPECT_EQ compare two whole vectors of Tok: a missing
    // token, an extra one, a changed order or a wrong line number each makes the streams unequal.
    bool operator==(const Tok&) const = default;
};

// GoogleTest finds this overload through the namespace of Tok, so it has to stay beside the
// struct. Passing the text through PrintToString quotes and escapes it, which keeps a newline or
// an empty text visible in a failure report.
void PrintTo(const Tok& t, std::ostream* os) {
    *os << "{" << t.kind << ", " << testing::PrintToString(t.text) << ", line " << t.line << "}";
}

// Collects the whole stream in one go through tokenize(), including the closing end-of-file token,
// which the expected lists therefore have to name too.
std::vector<Tok> lex(const std::string& source) {
    std::vector<Tok> out;
    // The Lexer here is a temporary that is gone when this statement ends, while the loop below
    // still reads the tokens. The returned list must therefore stay usable without its lexer; only
    // source outlives both.
    const zivorev::TokenList tokens = Lexer(source).tokenize();
    for (const zivorev::Token& t : tokens.tokens)
        out.push_back({static_cast<int>(t.type), std::string(t.text), static_cast<int>(t.line)});
    return out;
}

// Kind numbers, spelled out so a renumbered enumerator is caught.
constexpr int Num = 0, Str = 1, Plus = 2, Minus = 3, Slash = 5, PlusPlus = 7, LParen = 8,
              RParen = 9, Semi = 14, Assign = 16, Dot = 17, EqEq = 19, Less = 21, Greater = 22,
              Star = 4, Id = 54, Eof = 55;

// One row of the table. The name becomes part of the test's name, so it must be unique within the
// table and hold only letters, digits or underscores, as GoogleTest demands.
struct TokenCase {
    const char* name;
    std::string source;
    std::vector<Tok> expected;
};

// Prints a row as its name alone; otherwise GoogleTest would fall back on dumping the raw bytes of
// the struct.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<TokenCase> tokenCases = {
    {"Empty", "", {{Eof, "", 1}}},
    {"OnlyWhitespaceAndComment", " \t\v\f\r// nothing here", {{Eof, "", 1}}},
    {"TrailingNewlineRaisesEofLine", "x\n", {{Id, "x", 1}, {Eof, "", 2}}},
    {"CommentEndsAtNewline",
     "x = 5; // set x\ny",
     {{Id, "x", 1}, {Assign, "=", 1}, {Num, "5", 1}, {Semi, ";", 1}, {Id, "y", 2}, {Eof, "", 2}}},
    {"CommentOnlyLinesCount", "// one\n// two\nz", {{Id, "z", 3}, {Eof, "", 3}}},
    {"BlankLinesCount", "a\n\n\nb", {{Id, "a", 1}, {Id, "b", 4}, {Eof, "", 4}}},
    {"SlashBetweenWords", "a/b", {{Id, "a", 1}, {Slash, "/", 1}, {Id, "b", 1}, {Eof, "", 1}}},
    {"DoubleSlashStartsComment", "a//b", {{Id, "a", 1}, {Eof, "", 1}}},
    {"SlashAtEndOfText", "a/", {{Id, "a", 1}, {Slash, "/", 1}, {Eof, "", 1}}},
    {"DecimalNumber", "3.14", {{Num, "3.14", 1}, {Eof, "", 1}}},
    {"DigitThenDotWithoutDigit", "7.", {{Num, "7", 1}, {Dot, ".", 1}, {Eof, "", 1}}},
    {"DotThenDigits", ".5", {{Dot, ".", 1}, {Num, "5", 1}, {Eof, "", 1}}},
    {"TwoDotsInNumber", "1.2.3", {{Num, "1.2", 1}, {Dot, ".", 1}, {Num, "3", 1}, {Eof, "", 1}}},
    {"DotBeforeWord", "1.x", {{Num, "1", 1}, {Dot, ".", 1}, {Id, "x", 1}, {Eof, "", 1}}},
    {"LeadingZerosKept", "007 0.50", {{Num, "007", 1}, {Num, "0.50", 1}, {Eof, "", 1}}},
    {"MinusIsSeparate", "-3", {{Minus, "-", 1}, {Num, "3", 1}, {Eof, "", 1}}},
    {"DigitsThenLetters", "12ab", {{Num, "12", 1}, {Id, "ab", 1}, {Eof, "", 1}}},
    {"NoExponentForm", "1e5", {{Num, "1", 1}, {Id, "e5", 1}, {Eof, "", 1}}},
    {"UnknownEscapeGivesByte", R"("a\qb")", {{Str, "aqb", 1}, {Eof, "", 1}}},
    {"EscapedQuote", R"("\"")", {{Str, "\"", 1}, {Eof, "", 1}}},
    {"KnownEscapes", R"("\n\t\r\\\0")", {{Str, "\n\t\r\\0", 1}, {Eof, "", 1}}},
    {"EmptyLiteral", R"("")", {{Str, "", 1}, {Eof, "", 1}}},
    {"LiteralKeepsCommentAndOddBytes",
     "\"// # & \xc3\xa9\"",
     {{Str, "// # & \xc3\xa9", 1}, {Eof, "", 1}}},
    {"RawNewlineInLiteralIsNotCounted",
     "\"a\nb\" x\ny",
     {{Str, "a\nb", 1}, {Id, "x", 1}, {Id, "y", 2}, {Eof, "", 2}}},
    {"UnterminatedLiteral", "\"abc", {{Str, "abc", 1}, {Eof, "", 1}}},
    {"UnterminatedLiteralWithNewlines",
     "x\n\"a\nb",
     {{Id, "x", 1}, {Str, "a\nb", 2}, {Eof, "", 2}}},
    {"BackslashLastByteOfText", "\"ab\\", {{Str, "ab\\", 1}, {Eof, "", 1}}},
    {"EscapedQuoteThenEndOfText", "\"ab\\\"", {{Str, "ab\"", 1}, {Eof, "", 1}}},
    {"TwoByteOperators",
     "== != ++ && ||",
     {{EqEq, "==", 1},
      {20, "!=", 1},
      {PlusPlus, "++", 1},
      {23, "&&", 1},
      {24, "||", 1},
      {Eof, "", 1}}},
    {"OnlyFivePairsJoin",
     "=== +++ <= >= += -- ** !!",
     {{EqEq, "==", 1},
      {Assign, "=", 1},
      {PlusPlus, "++", 1},
      {Plus, "+", 1},
      {Less, "<", 1},
      {Assign, "=", 1},
      {Greater, ">", 1},
      {Assign, "=", 1},
      {Plus, "+", 1},
      {Assign, "=", 1},
      {Minus, "-", 1},
      {Minus, "-", 1},
      {Star, "*", 1},
      {Star, "*", 1},
      {25, "!", 1},
      {25, "!", 1},
      {Eof, "", 1}}},
    {"NotThenEquals", "!==", {{20, "!=", 1}, {Assign, "=", 1}, {Eof, "", 1}}},
    {"SingleByteTokens",
     "+-*/%(){}[];,=.:<>!",
     {{2, "+", 1},  {3, "-", 1},  {4, "*", 1},  {5, "/", 1},  {6, "%", 1},
      {8, "(", 1},  {9, ")", 1},  {10, "{", 1}, {11, "}", 1}, {12, "[", 1},
      {13, "]", 1}, {14, ";", 1}, {15, ",", 1}, {16, "=", 1}, {17, ".", 1},
      {18, ":", 1}, {21, "<", 1}, {22, ">", 1}, {25, "!", 1}, {Eof, "", 1}}},
    {"Keywords",
     "print input round random vok int float string bool void true false while for if else "
     "array set get size include using return global",
     {{26, "print", 1},   {27, "input", 1}, {28, "round", 1},  {29, "random", 1}, {30, "vok", 1},
      {35, "int", 1},     {36, "float", 1}, {37, "string", 1}, {38, "bool", 1},   {39, "void", 1},
      {40, "true", 1},    {41, "false", 1}, {42, "while", 1},  {43, "for", 1},    {44, "if", 1},
      {45, "else", 1},    {46, "array", 1}, {47, "set", 1},    {48, "get", 1},    {49, "size", 1},
      {50, "include", 1}, {51, "using", 1}, {52, "return", 1}, {53, "global", 1}, {Eof, "", 1}}},
    {"UnderscoreWordsAreIdentifiers",
     "read_file json_get str_contains str_to_int _ a_b print_all _print",
     {{Id, "read_file", 1},
      {Id, "json_get", 1},
      {Id, "str_contains", 1},
      {Id, "str_to_int", 1},
      {Id, "_", 1},
      {Id, "a_b", 1},
      {Id, "print_all", 1},
      {Id, "_print", 1},
      {Eof, "", 1}}},
    {"KeywordsAreCaseSensitive",
     "Print WHILE iff x1 _9",
     {{Id, "Print", 1},
      {Id, "WHILE", 1},
      {Id, "iff", 1},
      {Id, "x1", 1},
      {Id, "_9", 1},
      {Eof, "", 1}}},
    {"CrLfLineEnds",
     "int a;\r\n// c\r\nprint(a);\r\n",
     {{35, "int", 1},
      {Id, "a", 1},
      {Semi, ";", 1},
      {26, "print", 3},
      {LParen, "(", 3},
      {Id, "a", 3},
      {RParen, ")", 3},
      {Semi, ";", 3},
      {Eof, "", 4}}},
    {"ShebangLineSkipped",
     "#!/usr/bin/env zivorev\nprint;",
     {{26, "print", 2}, {Semi, ";", 2}, {Eof, "", 2}}},
    {"ShebangKeepsLineNumbersWithCrLf", "#!zivorev\r\n\r\nx", {{Id, "x", 3}, {Eof, "", 3}}},
    {"ShebangOnly", "#!", {{Eof, "", 1}}},
    {"ShebangWithoutNewline", "#!/bin/zivorev print(1);", {{Eof, "", 1}}},
    {"ShebangLineMayHoldAnyByte", "#!\xc3\xa9 & $ \"\nx", {{Id, "x", 2}, {Eof, "", 2}}},
    {"NoSpacesNeeded",
     "x=a+b*2;",
     {{Id, "x", 1},
      {Assign, "=", 1},
      {Id, "a", 1},
      {Plus, "+", 1},
      {Id, "b", 1},
      {Star, "*", 1},
      {Num, "2", 1},
      {Semi, ";", 1},
      {Eof, "", 1}}},
    {"NearKeywordsAreIdentifiers",
     "i in inp Print prints fo forr strin voids vo a w g getx e elsewhere t tru u",
     {{Id, "i", 1},         {Id, "in", 1},   {Id, "inp", 1},   {Id, "Print", 1}, {Id, "prints", 1},
      {Id, "fo", 1},        {Id, "forr", 1}, {Id, "strin", 1}, {Id, "voids", 1}, {Id, "vo", 1},
      {Id, "a", 1},         {Id, "w", 1},    {Id, "g", 1},     {Id, "getx", 1},  {Id, "e", 1},
      {Id, "elsewhere", 1}, {Id, "t", 1},    {Id, "tru", 1},   {Id, "u", 1},     {Eof, "", 1}}},
    {"EscapedLiteralsSideBySide",
     R"("a\"b" "\\" x "\n"//c)",
     {{Str, "a\"b", 1}, {Str, "\\", 1}, {Id, "x", 1}, {Str, "\n", 1}, {Eof, "", 1}}},
};

// The interpreter's way through a text: the whole of it checked first, then scanned again token
// by token. The check must leave the text as it found it.
std::vector<Tok> checkThenLex(const std::string& source) {
    // Unlike in lex(), the lexer is a named object, because check() and the later next() calls
    // have to work on the same state.
    Lexer lexer(source);
    // Runs before the first next(). If it left the position or the line count advanced, the stream
    // collected below would start late or carry wrong line numbers, and the comparison with the
    // table would fail.
    lexer.check();
    std::vector<Tok> out;
    // There is no bound other than the end-of-file token, so the loop relies on next() delivering
    // one for each text in the table, even an empty one or one that ends inside a literal.
    for (;;) {
        const zivorev::Token t = lexer.next();
        out.push_back({static_cast<int>(t.type), std::string(t.text), static_cast<int>(t.line)});
        // Tested after the push, so that the end-of-file token is part of the result just as it is
        // in lex().
        if (t.type == zivorev::TokenType::EndOfFile) return out;
    }
}

// Needs no state of its own; it only ties the two tests below to the rows, so each row runs once
// through tokenize() and once through check() and next().
class LexerTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(LexerTokens, ProducesExpectedStream) {
    EXPECT_EQ(lex(GetParam().source), GetParam().expected);
}

// Uses the same expected list as the test above, so the two ways of reading a text can't drift
// apart without one of them failing.
TEST_P(LexerTokens, CheckThenNextGivesTheSameStream) {
    EXPECT_EQ(checkThenLex(GetParam().source), GetParam().expected);
}

// A new row in the table is picked up here without further changes. The lambda supplies the test
// name suffix; without it the tests would be numbered by position, and inserting a row would
// rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, LexerTokens, testing::ValuesIn(tokenCases),
                         [](const testing::TestParamInfo<TokenCase>& info) {
                             return std::string(info.param.name);
                         });

// A source that must be refused, with the full message expected for it. The name follows the same
// rules as in TokenCase.
struct ErrorCase {
    const char* name;
    std::string source;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the complete message, prefix included. The byte is passed as a string so that any value
// fits, even zero; for a multi-byte character it is only the first byte, so "\xc3\xa9" is reported
// as "\xc3".
std::string unknown(const std::string& byte, int line) {
    return "Runtime Error: Unknown character '" + byte + "' at line " + std::to_string(line);
}

const std::vector<ErrorCase> errorCases = {
    {"LoneAmpersand", "a & b", unknown("&", 1)},
    {"LonePipe", "a | b", unknown("|", 1)},
    {"NumberSignOnLineThree", "int x;\nx = 1;\n# note", unknown("#", 3)},
    {"NumberSignIsNoComment", "# note\nprint(1);", unknown("#", 1)},
    {"ShebangOnLineTwo", "print(1);\n#!/usr/bin/env zivorev", unknown("#", 2)},
    {"ShebangAfterSpace", " #!/usr/bin/env zivorev", unknown("#", 1)},
    {"ShebangAfterByteOrderMark", "\xef\xbb\xbf#!/usr/bin/env zivorev", unknown("\xef", 1)},
    {"ErrorRightAfterShebang", "#!zivorev\n#!again", unknown("#", 2)},
    {"Dollar", "$x", unknown("$", 1)},
    {"At", "@", unknown("@", 1)},
    {"SingleQuote", "'a'", unknown("'", 1)},
    {"BackslashOutsideLiteral", "a \\ b", unknown("\\", 1)},
    {"Caret", "2^3", unknown("^", 1)},
    {"Backquote", "`", unknown("`", 1)},
    {"QuestionMark", "a ? b", unknown("?", 1)},
    {"Tilde", "~a", unknown("~", 1)},
    {"ControlByte", "a\x01", unknown("\x01", 1)},
    {"Delete", "a\x7f", unknown("\x7f", 1)},
    {"Utf8Letter", "x = \xc3\xa9;", unknown("\xc3", 1)},
    {"ByteOrderMark", "\xef\xbb\xbfprint(1);", unknown("\xef", 1)},
    {"LineAfterMultiLineLiteral", "\"a\nb\"\n&", unknown("&", 2)},
    {"LineAfterCrLf", "a\r\nb\r\n?", unknown("?", 3)},
    {"ErrorAfterValidTokens", "print(\"ok\"); @", unknown("@", 1)},
};

class LexerErrors : public testing::TestWithParam<ErrorCase> {};

// Valid tokens before the bad byte don't matter, since tokenize() has to read the entire text
// before it can return.
TEST_P(LexerErrors, RaisesUnknownCharacter) {
    try {
        Lexer(GetParam().source).tokenize();
        // Reached only if tokenize() returns normally. FAIL leaves the test at once, and an
        // exception of another type isn't caught below, so GoogleTest reports that as a failure as
        // well.
        FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.message(), GetParam().message);
    }
}

// Gives these tests readable names in the same way as the token cases.
INSTANTIATE_TEST_SUITE_P(Cases, LexerErrors, testing::ValuesIn(errorCases),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// The message quotes the zero byte itself, which what() would cut short.
TEST(LexerErrors, ZeroByteIsRejected) {
    try {
        // The explicit length is needed: built from the pointer alone, the string would end at the
        // zero byte and hold just "a", which is valid input.
        Lexer(std::string("a\0b", 3)).tokenize();
        FAIL() << "no error raised";
    } catch (const RuntimeError& e) {
        // A string of one zero byte, built by count, because "\0" as a plain literal would convert
        // to an empty string.
        EXPECT_EQ(e.message(), unknown(std::string(1, '\0'), 1));
    }
}

} // namespace
