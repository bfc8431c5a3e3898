#include "Walker.h"

#include "WalkSupport.h"

#include "functions/Builtins.h"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace zivorev::check {

using namespace walk;

namespace {

std::string_view operatorText(const syntax::Node& op) {
    return op.kind == syntax::Kind::PostInc ? "++" : lexeme(op.as<syntax::BinOpNode>().op);
}

} // namespace

std::string_view Walker::keep(std::string_view name) {
    return *facts.spellings.emplace(name).first;
}

NameFacts& Walker::factsOf(std::string_view name) {
    auto& names = facts.names;
    if (const auto found = names.find(name); found != names.end()) return found->second;
    return names[keep(name)];
}

// Said as the interpreter's report says it, in words: an integer for stoi, a number for stod or
// where either may apply.
void Walker::conversion(const syntax::Node& op, bool eitherWay, const Shape& value, Conversion c) {
    const bool integer = !eitherWay && c == Conversion::Stoi;
    program->report(*file, operatorAt(op), code::failedConversion,
                    quoted(operatorText(op)) + " cannot read " + describe(value) +
                        (integer ? " as an integer" : " as a number") + ": the run stops here");
}

Shape Walker::arithmetic(const syntax::Node& op, const Shape& left, const Shape& right) {
    const bool report = checking() && live();
    const std::string_view opText = operatorText(op);
    const bool plus = opText == "+";
    if (plus && (left.ty == Ty::String || right.ty == Ty::String)) {
        if (report) {
            auto number = [](const Shape& s) { return s.ty == Ty::Int || s.ty == Ty::Float; };
            if (!left.readBy.empty() && left.ty == Ty::String && number(right))
                joined(op, left, right);
            else if (!right.readBy.empty() && right.ty == Ty::String && number(left))
                joined(op, right, left);
        }
        return {Ty::String, Tx::Unknown, {}, {}};
    }
    const bool known = left.ty != Ty::Unknown && right.ty != Ty::Unknown;
    const bool floating = left.ty == Ty::Float || right.ty == Ty::Float;
    if (floating || known) {
        const Conversion c = floating ? Conversion::Stod : Conversion::Stoi;
        if (report) {
            if (mustFail(left, c))
                conversion(op, false, left, c);
            else if (mustFail(right, c))
                conversion(op, false, right, c);
            else if (!floating && (opText == "/" || opText == "%") && integerOf(right) == 0)
                division(op, right);
        }
        return floating ? Shape{Ty::Float, Tx::Unknown, {}, {}} : intShape();
    }
    // Which conversion applies is unknown (and "+" may join texts): only a text that fails
    // both is certain to stop the run.
    if (report && !plus) {
        auto both = [](const Shape& s) {
            return mustFail(s, Conversion::Stoi) && mustFail(s, Conversion::Stod);
        };
        if (both(left))
            conversion(op, true, left, Conversion::Stoi);
        else if (both(right))
            conversion(op, true, right, Conversion::Stoi);
    }
    return {};
}

// `+` with a string on either side joins texts: a number typed in, or read from a file or the web,
// is still a text.
void Walker::joined(const syntax::Node& op, const Shape& text, const Shape& number) {
    const std::string by(text.readBy);
    // What to convert: the variable, or the call as it would be written again.
    const std::string source = !text.name.empty() ? std::string(text.name)
                               : by == "input()"  ? by
                                                  : by + "(...)";
    const std::string what = !text.name.empty()
                                 ? "the string " + quoted(text.name) + ", read by " + by
                                 : "the text " + by + " gives";
    program->report(*file, operatorAt(op), code::joinsReadText,
                    "'+' joins " + what + ", and " + describe(number) +
                        " as texts, not as numbers: convert it first, with str_to_int(" + source +
                        ") for a whole number or " + source + " * 1.0 for a decimal one");
}

// Integer division and remainder by a divisor whose text is known to read as 0.
void Walker::division(const syntax::Node& op, const Shape& divisor) {
    const bool div = operatorText(op) == "/";
    const std::string by = divisor.name.empty() ? "0" : quoted(divisor.name) + ", which is 0";
    program->report(*file, operatorAt(op), code::divisionByZero,
                    div ? "'/' divides by " + by +
                              ": the run stops with \"Runtime Error: Division by zero\""
                        : "'%' takes the remainder of a division by " + by +
                              ": the run stops with \"Runtime Error: Modulo by zero\"");
}

void Walker::compare(const syntax::BinOpNode& op, const Shape& left, const Shape& right) {
    auto empty = [](const Shape& s) { return s.tx == Tx::Exact && s.text.empty(); };
    if (empty(left) || empty(right))
        for (Loop& loop : loops)
            loop.testsEmpty = true;
    if (!checking() || !live()) return;
    if (left.ty == Ty::String && right.ty == Ty::String) return;
    auto number = [](const Shape& s) { return s.ty != Ty::Unknown && s.ty != Ty::String; };
    // With one side surely no string, both sides are read as numbers.
    if (!number(left) && !number(right)) return;
    if (mustFail(left, Conversion::Stod))
        conversion(op, false, left, Conversion::Stod);
    else if (mustFail(right, Conversion::Stod))
        conversion(op, false, right, Conversion::Stod);
}

Shape Walker::call(std::string_view name, size_t args, uint64_t at) {
    if (findBuiltin(name, args)) return builtinResult(name);
    if (!whole() || !live()) return {};
    const auto& functions = facts.functions;
    const auto found = functions.find(name);
    if (found == functions.end()) {
        std::string message = "no function " + quoted(name) + " is defined anywhere";
        std::vector<size_t> builtinCounts;
        for (size_t n = 0; n <= 4; ++n)
            if (findBuiltin(name, n)) builtinCounts.push_back(n);
        if (!builtinCounts.empty())
            message += ", and the built-in " + quoted(name) + " takes " +
                       plural(builtinCounts.front(), "argument") + ", not " + std::to_string(args);
        program->report(*file, at, code::unknownFunction,
                        message + ": the call fails with \"Runtime Error: Function '" +
                            std::string(name) + "' not found!\"");
    } else if (!found->second.count(args)) {
        program->report(*file, at, code::unknownFunction,
                        quoted(name) + " is called with " + plural(args, "argument") +
                            ", but takes " + plural(*found->second.begin(), "argument") +
                            ": the call fails with \"Args count mismatch for '" +
                            std::string(name) + "'\"");
    } else if (frames.empty()) {
        pending.push_back({found->first, args, at});
    } else {
        frames.back().calls.push_back(found->first);
    }
    return {};
}

Shape Walker::read(std::string_view name, uint64_t at) {
    if (conditionOf > 0) loops[conditionOf - 1].tested.push_back(name);
    if (!whole()) return {}; // the facts are complete only after the first walk
    const auto& names = facts.names;
    const auto found = names.find(name);
    if (found == names.end() || !found->second.declared) {
        if (live())
            program->report(*file, at, code::undeclaredName,
                            quoted(name) +
                                " is declared nowhere: reading it stops the run with \"Runtime "
                                "Error: Variable '" +
                                std::string(name) + "' not found!\"");
        return {};
    }
    const NameFacts& known = found->second;
    Shape shape;
    shape.name = name;
    for (Ty ty : {Ty::Int, Ty::Float, Ty::String, Ty::Bool, Ty::Void, Ty::Other})
        if (known.types == bit(ty)) shape.ty = ty;
    if (known.stored && known.onlyBools) {
        shape.tx = Tx::Boolean;
    } else if (known.stored && known.sameText) {
        shape.tx = Tx::Exact;
        shape.text = known.text;
    }
    if (known.stored) shape.readBy = known.readBy;
    return shape;
}

void Walker::store(NameFacts& known, const Shape& value) {
    const bool exact = value.tx == Tx::Exact;
    if (!known.stored) {
        known.sameText = exact;
        if (exact) known.text = keep(value.text);
        known.readBy = value.readBy;
    } else {
        known.sameText = known.sameText && exact && known.text == value.text;
        if (known.readBy != value.readBy) known.readBy = {};
    }
    known.stored = true;
    known.onlyBools = known.onlyBools && value.tx == Tx::Boolean;
}

void Walker::declare(std::string_view name, Ty type, const Shape& value, bool global) {
    if (value.fromInput)
        for (Loop& loop : loops)
            loop.fed.push_back(name);
    if (!global && !frames.empty()) frames.back().declared.push_back(name);
    if (checking()) return;
    NameFacts& known = factsOf(name);
    known.declared = true;
    known.types |= bit(type);
    store(known, value);
    if (global || (frames.empty() && !inForHeader)) known.topLevel = true;
    if (!global && !frames.empty()) known.local = true;
}

void Walker::write(std::string_view name, const Shape& value, uint64_t at, const char* what) {
    if (value.fromInput)
        for (Loop& loop : loops)
            loop.fed.push_back(name);
    if (!checking()) {
        store(factsOf(name), value);
        return;
    }
    if (!live() || !program->complete) return;
    const auto& names = facts.names;
    const auto found = names.find(name);
    if (found == names.end() || !found->second.declared) {
        program->report(*file, at, code::undeclaredName,
                        quoted(name) +
                            " is declared nowhere: assigning it stops the run with \"Error: "
                            "Variable '" +
                            std::string(name) + "' not defined!\"");
        return;
    }
    if (!frames.empty()) frames.back().writes.push_back({name, at, what});
}

void Walker::increment(const syntax::PostIncNode& op) {
    const std::string_view name = op.name;
    const char* what = inForHeader ? "loops over" : "increments";
    if (!checking()) {
        write(name, intShape(), op.offset, what);
        return;
    }
    if (!live()) return;
    const uint64_t at = operatorAt(op);
    const Shape value = read(name, at);
    if (value.name.empty()) return; // declared nowhere: reported by the read
    if (mustFail(value, Conversion::Stoi)) conversion(op, false, value, Conversion::Stoi);
    if (!frames.empty()) frames.back().writes.push_back({name, at, what});
}

void Walker::array(std::string_view name, uint64_t at) {
    if (!whole() || !live() || facts.arrays.count(name)) return;
    program->report(*file, at, code::undeclaredName,
                    "the array " + quoted(name) +
                        " is declared nowhere: using it stops the run with \"Runtime Error: "
                        "Array '" +
                        std::string(name) + "' not found!\"");
}

// `access` is a get or a set of the array `name`: the index starts with the token after
// `name ,`.
void Walker::index(const Shape& value, const syntax::Node& indexNode, const syntax::Node& access,
                   std::string_view name) {
    if (!checking() || !live()) return;
    if (mustFail(value, Conversion::Stoi)) {
        program->report(*file, offsetOf(tokenOf(access, 4)), code::failedConversion,
                        "an array index cannot read " + describe(value) +
                            " as an integer: the run stops here");
        return;
    }
    if (!whole() || value.ty == Ty::Float) return;
    // `-1` is `0 - 1` in the tree.
    std::optional<int64_t> at = integerOf(value);
    if (indexNode.kind == syntax::Kind::BinOp && indexNode.as<syntax::BinOpNode>().negation) {
        const syntax::Node& operand = *indexNode.as<syntax::BinOpNode>().right;
        if (operand.kind == syntax::Kind::Number && !operand.as<syntax::NumberNode>().isFloat)
            if (const auto n =
                    integerOf({Ty::Int, Tx::Exact, operand.as<syntax::NumberNode>().value, {}}))
                at = -*n;
    }
    const auto array = facts.arrays.find(name);
    if (!at || array == facts.arrays.end() || array->second < 0) return;
    const int64_t size = array->second;
    if (*at >= 0 && *at < size) return;
    const std::string i = std::to_string(*at);
    program->report(*file, offsetOf(tokenOf(access, 4)), code::indexOutOfRange,
                    "index " + i + " is outside the array " + quoted(name) + ", which has " +
                        plural(size_t(size), "element") +
                        (size > 0 ? " (0 to " + std::to_string(size - 1) + ")" : "") +
                        ": the run stops with \"Runtime Error: Array index " + i +
                        " out of range for '" + std::string(name) + "' (size " +
                        std::to_string(size) + ")\"");
}

// A write to a name the function never declares lands in whichever scope up the chain of callers
// has the name: dynamic scoping. Globals written on purpose are left alone, loop counters and
// names that some function also declares for itself are not.
void Walker::endFrame(const Frame& frame) {
    if (!whole()) return;
    std::vector<std::string_view> reported;
    for (const Write& w : frame.writes) {
        if (std::find(frame.declared.begin(), frame.declared.end(), w.name) !=
                frame.declared.end() ||
            std::find(reported.begin(), reported.end(), w.name) != reported.end())
            continue;
        const auto found = facts.names.find(w.name);
        if (found == facts.names.end() || !found->second.declared) continue;
        const bool loop = std::string_view(w.what) == "loops over";
        // A global written on purpose, unless a function somewhere has a variable of that name
        // that the write would reach when that function is the caller.
        if (found->second.topLevel && !found->second.local && !loop) continue;
        reported.push_back(w.name);
        program->report(*file, w.at, code::callerVariable,
                        "function " + quoted(frame.name) + " " + w.what + " " + quoted(w.name) +
                            " but never declares it: the write changes the " + quoted(w.name) +
                            " of whichever caller has one");
    }
}

std::string Walker::definedWhere(std::string_view name) const {
    const auto at = facts.definedAt.find(name);
    if (at == facts.definedAt.end()) return {};
    std::string where =
        " (line " + std::to_string(at->second.first->position(at->second.second).line);
    if (at->second.first != file) where += " of " + at->second.first->path;
    return where + ")";
}

// A top-level call runs as soon as its statement has been read: the function it calls, and every
// function that one calls in turn, must have been defined by then.
void Walker::flushCalls() {
    for (const PendingCall& c : pending) {
        if (!program->complete) break;
        const std::string stops = " has been read: the run stops with \"Runtime Error: Function '";
        if (!program->defined.count(c.name)) {
            program->report(*file, c.at, code::callBeforeDefinition,
                            quoted(c.name) + " is called before its definition" +
                                definedWhere(c.name) + stops + std::string(c.name) +
                                "' not found!\"");
            continue;
        }
        std::vector<std::string_view> todo{c.name};
        std::unordered_set<std::string_view> seen{c.name};
        while (!todo.empty()) {
            const std::string_view caller = todo.back();
            todo.pop_back();
            const auto body = program->calls.find(caller);
            if (body == program->calls.end()) continue;
            for (const std::string_view callee : body->second) {
                if (!seen.insert(callee).second) continue;
                if (program->defined.count(callee)) {
                    todo.push_back(callee);
                } else if (facts.functions.count(callee)) {
                    program->report(*file, c.at, code::callBeforeDefinition,
                                    quoted(c.name) + " calls " + quoted(callee) +
                                        ", which runs before its definition" +
                                        definedWhere(callee) + stops + std::string(callee) +
                                        "' not found!\" if that call is reached");
                    todo.clear();
                    break;
                }
            }
        }
    }
    pending.clear();
}

// input() gives "" at the end of input, again and again: a loop that waits for a text read with
// input() (or never ends by itself) and never looks for "" does not end when the input does.
void Walker::endLoop() {
    const Loop loop = loops.back();
    loops.pop_back();
    if (!checking() || !live() || !loop.reads || loop.testsEmpty || loop.handsOn) return;
    const bool endsOnInput =
        loop.forever || std::any_of(loop.tested.begin(), loop.tested.end(), [&](auto name) {
            return std::find(loop.fed.begin(), loop.fed.end(), name) != loop.fed.end();
        });
    if (!endsOnInput) return;
    program->report(*file, loop.at, code::endlessInput,
                    "this loop reads input() but never compares anything with \"\": at the end of "
                    "the input, input() gives \"\" every time, and the loop never ends");
}

} // namespace zivorev::check
