/*
 * Drives the walk over one file: run() takes top-level statements until the end of the file, and
 * statement() picks a handler by the first token. Each handler moves pos past its own tokens and
 * walks the expressions it contains. The same code serves more than one phase: when checking()
 * holds it reports findings, otherwise it records facts about names, arrays and functions. State
 * that depends on nesting (dropped, loops, frames, conditionOf) is saved and restored around the
 * construct that changes it. Tokens that do not fit throw Abort, which ends the walk.
 */
#include "Walker.h"

#include "WalkSupport.h"

namespace zivorev::check {

using namespace walk;

bool Walker::run() {
    try {
        while (type() != TT::EndOfFile) {
            statement();
            // Flushed here and not in statement(), which also runs for nested statements: pending
            // gathers the calls of one whole top-level statement.
            flushCalls();
        }
    } catch (const Abort&) {
        // Nothing is rolled back: what was recorded or reported before the throw stays in program.
        return false;
    }
    return true;
}

void Walker::expect(TT t) {
    if (type() != t) throw Abort{};
    step();
}

std::string_view Walker::take(TT t) {
    // The text must be read first, because expect() moves past the token.
    const std::string_view text = tokenText(cur());
    expect(t);
    return text;
}

// Marks a statement that an inclusion parses but replaces by nothing. Only the outermost one is
// reported: what is inside it is dropped with it.
void Walker::dropping(const char* what, std::string_view name, int32_t line) {
    if (!included) return;
    // The increment comes first so that dropped counts in every phase and live() stays right. A
    // print inside a dropped if raises it from 1 to 2 and returns without a second report. The
    // caller still walks the statement, since its tokens must be consumed.
    if (dropped++ > 0 || !checking()) return;
    std::string statement = what;
    if (!name.empty()) {
        statement += ' ';
        statement += quoted(name);
    }
    if (frames.empty())
        program.report(file, line, code::droppedByInclude,
                       statement + " never runs: an included file keeps only declarations, "
                                   "functions and return statements");
    else
        program.report(file, line, code::droppedByInclude,
                       "function " + quoted(frames.back().name) + " loses " + statement +
                           " when its file is included: inside it, only declarations and return "
                           "statements run");
}

void Walker::statement() {
    Level level(depth);
    const int32_t line = cur().line;
    // Restored at the end, so a drop covers everything nested in this statement but not the
    // statements after it: an if raises dropped to 1, a print inside it to 2, then back to 1 and
    // finally 0.
    const int droppedBefore = dropped;
    switch (type()) {
    case TT::KwInclude:
        includeStatement();
        break;
    case TT::KwUsing:
        step();
        expect(TT::Identifier);
        if (type() == TT::Dot) {
            step();
            if (type() == TT::Identifier) step();
        }
        expect(TT::Semicolon);
        break;
    case TT::KwGlobal:
        globalDeclaration();
        break;
    case TT::KwInt:
    case TT::KwFloat:
    case TT::KwString:
    case TT::KwBool:
    case TT::KwVoid:
        typedStatement();
        break;
    case TT::KwReturn:
        returnStatement();
        break;
    case TT::KwWhile:
        dropping("this while loop", {}, line);
        whileStatement();
        break;
    case TT::KwFor:
        dropping("this for loop", {}, line);
        forStatement();
        break;
    case TT::KwIf:
        dropping("this if statement", {}, line);
        ifStatement();
        break;
    case TT::KwPrint:
        dropping("this print statement", {}, line);
        step();
        expect(TT::LParen);
        // Read directly and not through arguments(), so argumentDepth does not rise and
        // print(input()) counts as reading input, not as handing it to a call.
        additive();
        expect(TT::RParen);
        expect(TT::Semicolon);
        break;
    case TT::KwVok:
        dropping("this vok statement", {}, line);
        step();
        expect(TT::LParen);
        expect(TT::RParen);
        expect(TT::Semicolon);
        break;
    case TT::KwArray: {
        step();
        const std::string_view name = take(TT::Identifier);
        expect(TT::Number);
        expect(TT::Semicolon);
        if (!checking()) program.facts.arrays.insert(name);
        break;
    }
    case TT::KwSet: {
        // The name is two tokens ahead, after the parenthesis, and dropping() needs it before
        // anything is consumed. Nothing has been verified yet, hence the bounds and type tests; if
        // they fail, the name stays empty and a later expect() throws.
        const bool named = pos + 2 < toks.size() && toks[pos + 2].type == TT::Identifier;
        const std::string_view name = named ? tokenText(toks[pos + 2]) : std::string_view();
        dropping("the set of array", name, line);
        step();
        expect(TT::LParen);
        take(TT::Identifier);
        array(name, line);
        expect(TT::Comma);
        // Bound before additive() moves on, so it points at the first token of the index
        // expression.
        const Token& at = cur();
        index(additive(), at);
        expect(TT::Comma);
        additive();
        expect(TT::RParen);
        expect(TT::Semicolon);
        break;
    }
    case TT::Identifier:
        identifierStatement();
        break;
    case TT::LBrace:
        block();
        break;
    default:
        throw Abort{};
    }
    dropped = droppedBefore;
}

void Walker::block() {
    expect(TT::LBrace);
    // Stopping at the end of the file lets expect() turn a missing brace into Abort. A block
    // pushes no Frame, so its declarations belong to the enclosing function or the top level.
    while (type() != TT::RBrace && type() != TT::EndOfFile)
        statement();
    expect(TT::RBrace);
}

void Walker::includeStatement() {
    const int32_t line = cur().line;
    step();
    expect(TT::LParen);
    const std::string_view name = take(TT::StringLiteral);
    expect(TT::RParen);
    expect(TT::Semicolon);
    // An include acts while it is parsed, wherever it stands.
    program.include(file, name, line);
}

void Walker::globalDeclaration() {
    step();
    const Token& typeToken = cur();
    step();
    const std::string_view name = take(TT::Identifier);
    expect(TT::Assign);
    // The value is walked before declare(), so a name used in its own initializer is read before
    // this declaration counts.
    const Shape value = additive();
    expect(TT::Semicolon);
    Ty type = Ty::Other;
    switch (typeToken.type) {
    case TT::KwInt:
    case TT::KwFloat:
    case TT::KwString:
    case TT::KwBool:
        type = typeOfWord(tokenText(typeToken));
        break;
    case TT::KwVoid:
        break;
    default:
        if (checking())
            program.report(file, typeToken.line, code::notAType,
                           quoted(tokenText(typeToken)) + " is no type: the global " +
                               quoted(name) + " gets no type and acts as an int");
    }
    declare(name, type, value, true);
}

void Walker::typedStatement() {
    const Token& typeToken = cur();
    step();
    const int32_t line = cur().line;
    const std::string_view name = take(TT::Identifier);
    // A variable and a function both start with a type and a name; only the token after the name
    // tells them apart.
    if (type() == TT::LParen) {
        functionDefinition(name, line);
        return;
    }
    expect(TT::Assign);
    const Shape value = additive();
    expect(TT::Semicolon);
    declare(name, typeOfWord(tokenText(typeToken)), value, false);
}

void Walker::functionDefinition(std::string_view name, int32_t line) {
    step();
    Frame frame{name, {}, {}, {}};
    size_t count = 0;
    if (type() != TT::RParen) {
        for (;;) {
            const Token& typeToken = cur();
            step();
            const std::string_view param = take(TT::Identifier);
            ++count;
            frame.declared.push_back(param);
            if (checking()) {
                if (!isTypeKeyword(typeToken.type))
                    program.report(file, typeToken.line, code::notAType,
                                   quoted(tokenText(typeToken)) + " is no type: parameter " +
                                       quoted(param) + " of " + quoted(name) +
                                       " takes it as its type name and acts as an int");
            } else {
                NameFacts& facts = program.facts.names[param];
                facts.declared = true;
                facts.local = true;
                // Facts are kept per name, not per function: if one function takes int n and
                // another string n, both bits end up set.
                facts.types |= bit(typeOfWord(tokenText(typeToken)));
                facts.stored = true;
                facts.onlyBools = false; // an argument can be anything
            }
            if (type() != TT::Comma) break;
            step();
        }
    }
    expect(TT::RParen);

    // The body runs when the function is called, whatever surrounds the definition.
    const int droppedOutside = dropped;
    const size_t argumentsOutside = argumentDepth;
    const size_t conditionOutside = conditionOf;
    std::vector<Loop> loopsOutside;
    // The body starts with no open loops, so input() inside it cannot mark a loop that surrounds
    // the definition. conditionOf is a position in loops and has to be reset along with it.
    loopsOutside.swap(loops);
    dropped = 0;
    argumentDepth = 0;
    conditionOf = 0;
    frames.push_back(std::move(frame));
    block();
    // Moved out before pop_back() destroys the original; endFrame() and the code below still need
    // its contents.
    const Frame done = std::move(frames.back());
    frames.pop_back();
    dropped = droppedOutside;
    argumentDepth = argumentsOutside;
    conditionOf = conditionOutside;
    loops.swap(loopsOutside);
    endFrame(done);

    if (checking()) {
        // Entered only after the body, so a call the function makes to itself is walked before
        // this definition is in defined.
        program.defined.insert(name);
        program.calls[name] = done.calls;
    } else {
        // Parameter counts add up over redefinitions: one version with 1 parameter and another
        // with 2 leave both counts. try_emplace keeps the place of the first definition.
        program.facts.functions[name].insert(count);
        program.facts.definedAt.try_emplace(name, &file, line);
    }
}

void Walker::returnStatement() {
    const int32_t line = cur().line;
    step();
    if (type() != TT::Semicolon) additive();
    expect(TT::Semicolon);
    // A return is not itself dropped by an inclusion, but one inside a dropped if is not live and
    // is not reported.
    if (checking() && live() && frames.empty())
        program.report(file, line, code::returnOutsideFunction,
                       "return outside any function: the run stops here with \"Runtime Error: "
                       "return outside a function\"");
}

void Walker::whileStatement() {
    loops.emplace_back(cur().line);
    step();
    expect(TT::LParen);
    // Only a bare true counts: while (true && x) is not marked as forever.
    loops.back().forever = type() == TT::KwTrue && nextType() == TT::RParen;
    const size_t outerCondition = conditionOf;
    // The loop was pushed before its condition is read, so its size is 1 + its own index and 0 can
    // mean no condition. It is set back before block(), because the body is not part of the
    // condition.
    conditionOf = loops.size();
    logicalOr();
    conditionOf = outerCondition;
    expect(TT::RParen);
    block();
    endLoop();
}

void Walker::forStatement() {
    loops.emplace_back(cur().line);
    step();
    expect(TT::LParen);
    const bool outer = inForHeader;
    // Only the empty case steps over the semicolon here; statement() consumes the one that ends an
    // initializer.
    if (type() == TT::Semicolon) {
        step();
    } else {
        inForHeader = true;
        statement();
        inForHeader = outer;
    }
    if (type() == TT::Semicolon) {
        loops.back().forever = true;
    } else {
        const size_t outerCondition = conditionOf;
        conditionOf = loops.size();
        comparison();
        conditionOf = outerCondition;
    }
    expect(TT::Semicolon);
    if (type() != TT::RParen) {
        inForHeader = true;
        // The step has no semicolon, so identifierStatement() cannot take it. In i = i + 1 the two
        // steps skip i and =, and additive() walks the rest; i++ goes through additive() to
        // primary().
        if (type() == TT::Identifier && nextType() == TT::Assign) {
            const int32_t line = cur().line;
            const std::string_view name = tokenText(cur());
            step();
            step();
            const Shape value = additive();
            write(name, value, line, "loops over");
        } else {
            additive();
        }
        // Set back before the body, so that its assignments are not described as part of this
        // header.
        inForHeader = outer;
    }
    expect(TT::RParen);
    block();
    endLoop();
}

void Walker::ifStatement() {
    step();
    expect(TT::LParen);
    logicalOr();
    expect(TT::RParen);
    block();
    if (type() == TT::KwElse) {
        step();
        // An else if goes through statement(), so it adds a nesting level; in an inclusion the
        // first if has already raised dropped, and this one is not reported again.
        if (type() == TT::KwIf)
            statement();
        else
            block();
    }
}

void Walker::identifierStatement() {
    const int32_t line = cur().line;
    const std::string_view name = tokenText(cur());
    switch (nextType()) {
    case TT::Assign: {
        dropping("the assignment to", name, line);
        step();
        step();
        const Shape value = additive();
        expect(TT::Semicolon);
        // Comes after the value, so in x = x + 1 the read of x is seen before the write.
        write(name, value, line, inForHeader ? "loops over" : "assigns to");
        break;
    }
    case TT::LParen: {
        dropping("the call of", name, line);
        step();
        const size_t args = arguments();
        expect(TT::Semicolon);
        call(name, args, line);
        break;
    }
    case TT::PlusPlus: {
        dropping("the increment of", name, line);
        step();
        const Token& op = cur();
        step();
        expect(TT::Semicolon);
        increment(name, op);
        break;
    }
    default:
        throw Abort{};
    }
}

} // namespace zivorev::check
