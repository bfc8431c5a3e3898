#include "Entry.h"

#include "../common/TokenText.h"
#include "Lexer.h"

#include <string>

namespace zivorev::repl {

namespace {

using TT = TokenType;

// The first tokens of every statement form that needs its ";" or "}".
bool startsStatement(TT first, TT second, size_t count) {
    switch (first) {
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
        return count > 1 && second == TT::Assign;
    default:
        return false;
    }
}

} // namespace

void EntryScanner::update(std::string_view text) {
    for (size_t i = scanned; i < text.size(); ++i) {
        const char c = text[i];
        if (blank && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            blank = false;
            command = c == '.';
        }
        if (inComment) {
            inComment = c != '\n';
        } else if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            inComment = true;
        }
    }
    scanned = text.size();
    // Tokens never span lines outside strings and comments, so what came before a line start
    // outside both has its tokens already; a string that goes on over lines is lexed once, whole.
    if (inString || inComment || lexFailed || command) return;
    lex(text.substr(lexed));
    lexed = text.size();
}

void EntryScanner::lex(std::string_view piece) {
    // Only the start of the whole text may be a "#!" line; further down, "#" is refused.
    if (lexed > 0 && piece.substr(0, 2) == "#!") {
        lexFailed = true;
        return;
    }
    try {
        Lexer lexer{std::string(piece)};
        for (Token t = lexer.next(); t.type != TT::EndOfFile; t = lexer.next())
            take(t.type);
    } catch (...) {
        lexFailed = true; // running the entry reports the lexical error
    }
}

void EntryScanner::take(TT type) {
    if (count == 0) first = statementStart = type;
    if (count == 1) second = type;
    ++count;
    last = type;
    // A statement ends at a top-level ";" or "}" unless an else goes on with it.
    if (statementEnded && type != TT::KwElse) statementStart = type;
    if (type == TT::LParen || type == TT::LBrace || type == TT::LBracket) ++depth;
    if (type == TT::RParen || type == TT::RBrace || type == TT::RBracket) --depth;
    statementEnded = depth == 0 && (type == TT::Semicolon || type == TT::RBrace);
    if (statementEnded) ++statements;
}

EntryKind EntryScanner::kind() const {
    if (command) return EntryKind::Command;
    if (inString) return EntryKind::Unfinished;
    if (lexFailed) return EntryKind::Statements;
    if (count == 0) return EntryKind::Empty;
    if (depth > 0) return EntryKind::Unfinished;
    if (depth < 0) return EntryKind::Statements; // the parser says what is wrong
    if (expressionStatement()) return EntryKind::Expression;
    if (last == TT::Semicolon || last == TT::RBrace) return EntryKind::Statements;
    return startsStatement(first, second, count) ? EntryKind::Unfinished : EntryKind::Expression;
}

bool EntryScanner::awaitsElse() const {
    return !lexFailed && count > 0 && statementStart == TT::KwIf && last == TT::RBrace;
}

bool EntryScanner::expressionStatement() const {
    return !lexFailed && !command && count > 1 && statements == 1 && last == TT::Semicolon &&
           !startsStatement(first, second, count) &&
           !(first == TT::Identifier && second == TT::PlusPlus);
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
