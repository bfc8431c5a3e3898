#include "Format.h"

#include "Interpreter.h"
#include "Lexer.h"
#include "SyntaxReader.h"
#include "runtime/Error.h"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace zivorev::fmt {

namespace {

using syntax::Kind;
using syntax::Node;

// A token by where it stands in the text as read: [start, end) holds it as written.
struct Span {
    TokenType type;
    uint64_t start, end;
};

struct Literal {
    uint64_t end; // one past the closing quote, or the end of the text
    bool closed;
};

// Where the string literal whose opening quote is at `start` ends, as the lexer scans it.
Literal scanLiteral(std::string_view text, uint64_t start) {
    uint64_t p = start + 1;
    while (p < text.size() && text[p] != '"')
        p += text[p] == '\\' && p + 1 < text.size() ? 2 : 1;
    if (p < text.size()) return {p + 1, true};
    return {text.size(), false};
}

bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `first` and `second` written with nothing between them still lex as the same two
// tokens: no word or number runs on, no two bytes make a two-byte operator or a comment, and no
// number takes in a "." (or a "." the digits after it).
bool canJoin(unsigned char first, unsigned char second) {
    if (isWordByte(first) && isWordByte(second)) return false;
    if ((first >= '0' && first <= '9' && second == '.') ||
        (first == '.' && second >= '0' && second <= '9'))
        return false;
    switch (first) {
    case '=':
    case '!':
        return second != '=';
    case '+':
    case '&':
    case '|':
    case '/':
        return second != first;
    default:
        return true;
    }
}

// A token after which an operand has ended, so that a "-" there subtracts.
bool endsOperand(TokenType t) {
    switch (t) {
    case TokenType::Number:
    case TokenType::StringLiteral:
    case TokenType::Identifier:
    case TokenType::RParen:
    case TokenType::KwTrue:
    case TokenType::KwFalse:
    case TokenType::PlusPlus:
        return true;
    default:
        return false;
    }
}

// A word that is called with its "(" right after it.
bool takesArguments(TokenType t) {
    switch (t) {
    case TokenType::Identifier:
    case TokenType::KwPrint:
    case TokenType::KwInput:
    case TokenType::KwRound:
    case TokenType::KwRandom:
    case TokenType::KwVok:
    case TokenType::KwGet:
    case TokenType::KwSet:
    case TokenType::KwInclude:
        return true;
    default:
        return false;
    }
}

// Indentation grows with the square of the nesting: a text nested tens of thousands of levels
// deep would lay out to gigabytes. A layout is refused past this many bytes beyond the text's
// own size times four.
constexpr uint64_t spareBytes = uint64_t(64) << 20;

struct TooLarge {};

enum class Sep {
    Join,  // nothing between the tokens (a space where they would otherwise run together)
    Space, // one space
    Break, // a new line
};

// Writes the formatted text, token by token, with the comments and blank lines of the gaps
// between them.
class Printer {
public:
    Printer(std::string_view text, std::vector<Span> spans, int indentWidth)
        : text(text), spans(std::move(spans)), width(size_t(indentWidth)) {
        out.reserve(text.size() + text.size() / 8);
        for (uint64_t p = 0; p < text.size(); ++p)
            if (text[p] == '\n') lineEnds.push_back(p);
    }

    std::string take() { return std::move(out); }

    size_t size() const { return spans.size(); } // the index of the end of the text
    TokenType type(size_t i) const { return spans[i].type; }
    size_t indexAt(uint64_t offset) const {
        auto it = std::lower_bound(spans.begin(), spans.end(), offset,
                                   [](const Span& s, uint64_t o) { return s.start < o; });
        return size_t(it - spans.begin());
    }
    bool sameLine(size_t a, size_t b) const {
        return lineOf(spans[a].start) == lineOf(spans[b].start);
    }

    // A "#!" line goes first, as it is.
    void shebang(uint64_t end) {
        uint64_t e = end;
        while (e > 0 && text[e - 1] == '\r')
            --e;
        out.append(text.substr(0, e));
        out += '\n';
        lineStart = true;
        blankAllowed = true;
        bodyStart = end;
    }

    // Writes token `i`, or with i == size() the comments that end the text. Before it come the
    // comments between it and the token before: on a line of their own at `commentLevel`, or
    // after the code they followed. `sep` is what stands before the token; a comment after code
    // ends that line, and the token then starts the next one at `level` for a Break, at
    // `continuation` otherwise.
    void put(size_t i, Sep sep, int level, int commentLevel, int continuation,
             bool closing = false) {
        const uint64_t gapStart = i == 0 ? bodyStart : spans[i - 1].end;
        const uint64_t gapEnd = i < spans.size() ? spans[i].start : text.size();
        int newlines = 0;
        bool first = true;
        for (uint64_t p = gapStart; p < gapEnd;) {
            const char c = text[p];
            if (c == '\n') {
                ++newlines;
                ++p;
            } else if (c == '/') {
                uint64_t e = p;
                while (e < gapEnd && text[e] != '\n')
                    ++e;
                uint64_t visible = e;
                while (visible > p && text[visible - 1] == '\r')
                    --visible;
                comment(text.substr(p, visible - p), newlines > 0 || (first && i == 0),
                        newlines > 1, commentLevel);
                newlines = 0;
                first = false;
                p = e;
            } else {
                ++p; // other white space
            }
        }
        if (i == spans.size()) return;

        const bool blank = newlines > 1 && blankAllowed && !closing;
        if (lineStart) {
            if (blank && !out.empty()) out += '\n';
            indent(sep == Sep::Break ? level : continuation);
        } else if (sep == Sep::Break) {
            out += '\n';
            if (blank) out += '\n';
            indent(level);
        } else if (sep == Sep::Space ||
                   !canJoin(static_cast<unsigned char>(text[spans[i - 1].end - 1]),
                            static_cast<unsigned char>(text[spans[i].start]))) {
            out += ' ';
        }
        out.append(text.substr(spans[i].start, spans[i].end - spans[i].start));
        lineStart = false;
        blankAllowed = true;
    }

    // A line ends after an opening brace; a blank line in the source just after it is dropped.
    void opened() { blankAllowed = false; }

    // The text ends with a line break, unless its last token is a literal left open: that runs to
    // the end of the text, and a line break after it would be part of it.
    void finish() {
        if (lineStart) return;
        const Span& last = spans.back();
        if (last.type == TokenType::StringLiteral && !scanLiteral(text, last.start).closed) return;
        out += '\n';
    }

private:
    std::string_view text;
    std::vector<Span> spans;
    size_t width;
    std::vector<uint64_t> lineEnds;
    std::string out;
    uint64_t limit = text.size() * 4 + spareBytes;
    uint64_t bodyStart = 0;
    bool lineStart = true;     // nothing written yet on the current line
    bool blankAllowed = false; // a blank line may stand before the next line

    size_t lineOf(uint64_t offset) const {
        return size_t(std::lower_bound(lineEnds.begin(), lineEnds.end(), offset) -
                      lineEnds.begin());
    }

    void indent(int level) {
        const size_t n = size_t(level) * width;
        if (out.size() + n > limit) throw TooLarge{};
        out.append(n, ' ');
    }

    void comment(std::string_view body, bool ownLine, bool blankBefore, int level) {
        if (ownLine) {
            if (!lineStart) out += '\n';
            if (blankBefore && blankAllowed && !out.empty()) out += '\n';
            indent(level);
        } else {
            out += ' ';
        }
        out.append(body);
        out += '\n';
        lineStart = true;
        blankAllowed = true;
    }
};

// Walks the statements of the syntax tree, each over the range of tokens it spans, and lays
// them out.
class Layout {
public:
    explicit Layout(Printer& printer) : p(printer) {}

    void statements(const std::vector<const Node*>& list, size_t begin, size_t end, int level,
                    bool oneLine) {
        for (size_t k = 0; k < list.size(); ++k) {
            const size_t a = std::max(begin, p.indexAt(list[k]->offset));
            const size_t b = k + 1 < list.size() ? p.indexAt(list[k + 1]->offset) : end;
            statement(*list[k], a, b, level, oneLine ? Sep::Space : Sep::Break);
        }
    }

private:
    Printer& p;

    void statement(const Node& n, size_t a, size_t b, int level, Sep first) {
        switch (n.kind) {
        case Kind::Block:
            block(n.as<syntax::BlockNode>(), a, b, level, first);
            break;
        case Kind::If: {
            const auto& s = n.as<syntax::IfNode>();
            const size_t then = p.indexAt(s.thenBlock->offset);
            line(a, then, level, first);
            if (!s.elseBranch) {
                block(*s.thenBlock, then, b, level, Sep::Space);
                break;
            }
            const size_t other = p.indexAt(s.elseBranch->offset);
            block(*s.thenBlock, then, other - 1, level, Sep::Space);
            p.put(other - 1, Sep::Space, level, level, level); // else
            statement(*s.elseBranch, other, b, level, Sep::Space);
            break;
        }
        case Kind::While:
            headed(*n.as<syntax::WhileNode>().body, a, b, level, first);
            break;
        case Kind::For:
            headed(*n.as<syntax::ForNode>().body, a, b, level, first);
            break;
        case Kind::FuncDef:
            headed(*n.as<syntax::FuncDefNode>().body, a, b, level, first);
            break;
        default:
            line(a, b, level, first);
            break;
        }
    }

    // A statement made of a head on one line and a block: a loop or a definition.
    void headed(const syntax::BlockNode& body, size_t a, size_t b, int level, Sep first) {
        const size_t open = p.indexAt(body.offset);
        line(a, open, level, first);
        block(body, open, b, level, Sep::Space);
    }

    // `{` at a, `}` at b - 1. A block written on one line stays on one line.
    void block(const syntax::BlockNode& blk, size_t a, size_t b, int level, Sep first) {
        const size_t close = b - 1;
        const bool oneLine = p.sameLine(a, close);
        p.put(a, first, level, level, level);
        std::vector<const Node*> list;
        list.reserve(blk.statements.size());
        for (const auto& s : blk.statements)
            list.push_back(s.get());
        if (oneLine) {
            statements(list, a + 1, close, level, true);
            p.put(close, list.empty() ? Sep::Join : Sep::Space, level, level + 1, level, true);
            return;
        }
        p.opened();
        statements(list, a + 1, close, level + 1, false);
        p.put(close, Sep::Break, level, level + 1, level, true);
    }

    // Tokens [a, b) on one line, spaced by their kinds; what does not fit (a comment after code
    // inside) goes on continuation lines one level deeper.
    void line(size_t a, size_t b, int level, Sep first) {
        for (size_t j = a; j < b; ++j) {
            if (j == a)
                p.put(j, first, level, level, level);
            else
                p.put(j, between(j), level, level + 1, level + 1);
        }
    }

    // What stands between token j - 1 and token j of a line.
    Sep between(size_t j) const {
        const TokenType before = p.type(j - 1);
        const TokenType t = p.type(j);
        switch (t) {
        case TokenType::Semicolon:
            // `for (;;)`, but `for (int i = 1; ; i++)`
            if (before == TokenType::Semicolon)
                return j >= 2 && p.type(j - 2) == TokenType::LParen ? Sep::Join : Sep::Space;
            return Sep::Join;
        case TokenType::Comma:
        case TokenType::RParen:
        case TokenType::PlusPlus:
        case TokenType::Dot:
            return Sep::Join;
        default:
            break;
        }
        switch (before) {
        case TokenType::LParen:
        case TokenType::Dot:
            return Sep::Join;
        case TokenType::Minus:
        case TokenType::Bang:
            // A prefix operator sticks to its operand.
            if (j < 2 || !endsOperand(p.type(j - 2))) return Sep::Join;
            break;
        default:
            break;
        }
        if (t == TokenType::LParen && takesArguments(before)) return Sep::Join;
        return Sep::Space;
    }
};

std::string what(const std::exception& e) {
    if (const auto* r = dynamic_cast<const RuntimeError*>(&e)) return r->message();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "Runtime Error: Out of memory";
    return e.what();
}

bool sameTokens(const std::vector<Token>& a, const std::vector<Token>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].type != b[i].type || a[i].text != b[i].text) return false;
    return true;
}

} // namespace

Outcome formatText(std::string_view text, const Options& options) {
    Outcome outcome;
    auto fail = [&](const std::exception& e, int32_t line) {
        outcome.status = Outcome::Status::Invalid;
        outcome.message = what(e);
        outcome.line = line;
        if (const auto* placed = dynamic_cast<const PlacedError*>(&e)) {
            outcome.offset = placed->offset;
            outcome.width = placed->width;
            outcome.context = placed->context;
        }
        return outcome;
    };

    // The lexer writes string contents over their literals: the layout reads `text`.
    std::optional<Lexer> lexer;
    lexer.emplace(std::string(text));
    TokenList tokens;
    try {
        tokens = lexer->tokenize();
    } catch (const std::exception& e) {
        return fail(e, lexer->currentLine());
    }

    std::vector<syntax::NodePtr> tree;
    {
        Interpreter interpreter;
        SyntaxReader reader(interpreter, TokenList{tokens.text, tokens.tokens});
        try {
            while (syntax::NodePtr statement = reader.next())
                tree.push_back(std::move(statement));
        } catch (const std::exception& e) {
            return fail(e, reader.current().line);
        }
    }

    std::vector<Span> spans;
    spans.reserve(tokens.tokens.size());
    for (const Token& t : tokens.tokens) {
        if (t.type == TokenType::EndOfFile) break;
        const uint64_t start = tokenOffset(t, *tokens.text);
        const uint64_t end = t.type == TokenType::StringLiteral ? scanLiteral(text, start).end
                                                                : start + t.text.size();
        spans.push_back({t.type, start, end});
    }

    const int width = std::clamp(options.indentWidth, 0, maxIndentWidth);
    Printer printer(text, std::move(spans), width);
    if (text.size() >= 2 && text[0] == '#' && text[1] == '!')
        printer.shebang(std::min(text.find('\n'), text.size()));
    std::vector<const Node*> top;
    top.reserve(tree.size());
    for (const auto& n : tree)
        top.push_back(n.get());
    try {
        Layout(printer).statements(top, 0, printer.size(), 0, false);
        printer.put(printer.size(), Sep::Break, 0, 0, 0);
    } catch (const TooLarge&) {
        outcome.status = Outcome::Status::TooLarge;
        outcome.message = "nested too deep to indent";
        return outcome;
    }
    if (printer.size() > 0) printer.finish();
    outcome.text = printer.take();

    // The layout must leave the tokens as they were; should it not, nothing is written.
    try {
        Lexer again(outcome.text);
        if (sameTokens(again.tokenize().tokens, tokens.tokens)) return outcome;
    } catch (const std::exception&) {
    }
    outcome.status = Outcome::Status::Internal;
    outcome.text.clear();
    outcome.message = "the layout would change the tokens";
    return outcome;
}

} // namespace zivorev::fmt
