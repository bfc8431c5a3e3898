/*
 * Judges the text typed so far without parsing or running it. classify settles what it can from
 * the raw characters, a leading dot or an open string, and then looks at token kinds: the bracket
 * depth, the last token and the first ones. awaitsElse and startsWithElse handle the case where a
 * complete entry may still grow, the if. No state is kept, so each call scans the whole text
 * again.
 */
#include "Entry.h"

#include "../common/TokenText.h"
#include "Lexer.h"

#include <string>
#include <vector>

namespace zivorev::repl {

namespace {

using TT = TokenType;

// True when the text ends inside a string literal (which the lexer would take to the end).
bool openString(std::string_view text) {
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // An escaped character is skipped, so in "a\" the second quote does not close the
            // string and the text counts as open.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // A quote inside a comment must not open a string; the slashes in "a//b" do not get
            // here, as inString is set.
            while (i < text.size() && text[i] != '\n')
                ++i;
        }
    }
    return inString;
}

// The first tokens of every statement form that needs its ";" or "}".
bool startsStatement(const std::vector<Token>& tokens) {
    switch (tokens[0].type) {
    case TT::KwInclude:
    case TT::KwUsing:
    case TT::KwGlobal:
    case TT::KwInt:
    case TT::KwFloat:
    case TT::KwString:
    case TT::KwBool:
    case TT::KwVoid:
    case TT::KwReturn:
    case TT::KwWhile:
    case TT::KwFor:
    case TT::KwIf:
    case TT::KwElse:
    case TT::KwPrint:
    case TT::KwVok:
    case TT::KwArray:
    case TT::KwSet:
    case TT::LBrace:
        return true;
    case TT::Identifier:
        // x = 5 waits for its ";", while x + 5 is a bare expression.
        return tokens.size() > 1 && tokens[1].type == TT::Assign;
    default:
        return false;
    }
}

} // namespace

EntryKind classify(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos && text[first] == '.') return EntryKind::Command;
    if (openString(text)) return EntryKind::Unfinished;
    std::vector<Token> tokens;
    try {
        tokens = Lexer(std::string(text)).tokenize().tokens; // only their kinds are read
    } catch (...) {
        return EntryKind::Statements; // running it reports the lexical error
    }
    // Removed so that empty() and back() below see the last token that was typed.
    tokens.pop_back(); // EndOfFile
    if (tokens.empty()) return EntryKind::Empty;
    long depth = 0;
    for (const Token& t : tokens) {
        switch (t.type) {
        case TT::LParen:
        case TT::LBrace:
        case TT::LBracket:
            ++depth;
            break;
        case TT::RParen:
        case TT::RBrace:
        case TT::RBracket:
            --depth;
            break;
        default:
            break;
        }
    }
    // Asked before the last token is: { x = 1; ends with ";" but has depth 1, so it goes on.
    if (depth > 0) return EntryKind::Unfinished;
    if (depth < 0) return EntryKind::Statements; // the parser says what is wrong
    const TT last = tokens.back().type;
    if (last == TT::Semicolon || last == TT::RBrace) return EntryKind::Statements;
    return startsStatement(tokens) ? EntryKind::Unfinished : EntryKind::Expression;
}

bool awaitsElse(std::string_view text) {
    std::vector<Token> tokens;
    try {
        tokens = Lexer(std::string(text)).tokenize().tokens; // only their kinds are read
    } catch (...) {
        return false;
    }
    size_t start = 0;
    long depth = 0;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const TT t = tokens[i].type;
        if (t == TT::LParen || t == TT::LBrace || t == TT::LBracket) ++depth;
        if (t == TT::RParen || t == TT::RBrace || t == TT::RBracket) --depth;
        const bool ends = depth == 0 && (t == TT::Semicolon || t == TT::RBrace) &&
                          tokens[i + 1].type != TT::KwElse;
        // At the end of the text start stays put. For x = 1; if (x) { } it moves to 4, the if,
        // after the first ";" and is still 4 at the closing brace.
        if (ends && tokens[i + 1].type != TT::EndOfFile) start = i + 1;
    }
    // Text without tokens holds just EndOfFile, and size() - 2 would wrap around.
    return tokens.size() > 1 && tokens[start].type == TT::KwIf &&
           tokens[tokens.size() - 2].type == TT::RBrace;
}

bool startsWithElse(std::string_view line) {
    const size_t at = line.find_first_not_of(" \t\r");
    if (at == std::string_view::npos || line.substr(at, 4) != "else") return false;
    const size_t after = at + 4;
    if (after >= line.size()) return true;
    const char c = line[after];
    // else{ counts, elsewhere does not.
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '_');
}

} // namespace zivorev::repl
