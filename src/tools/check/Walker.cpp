#include "Walker.h"

#include "WalkSupport.h"

#include <exception>

namespace zivorev::check {

using namespace walk;
using syntax::ArrayDeclNode;
using syntax::ArraySetNode;
using syntax::BlockNode;
using syntax::BoolNode;
using syntax::ForNode;
using syntax::FuncCallNode;
using syntax::FuncDefNode;
using syntax::IfNode;
using syntax::IncludeNode;
using syntax::Kind;
using syntax::Node;
using syntax::NodePtr;
using syntax::Param;
using syntax::PostIncNode;
using syntax::ReturnNode;
using syntax::VarAssignNode;
using syntax::VarDeclNode;
using syntax::WhileNode;

bool Walker::run() {
    if (program->phase == Phase::Gather) return takeGathered();
    try {
        own.emplace(std::make_unique<Lexer>(file->text), file->currentFile, included);
        reader = &*own;
        // Each statement's tree goes before the next is parsed.
        while (NodePtr node = own->next()) {
            statement(*node);
            flushCalls();
        }
    } catch (const Abort&) {
        return false;
    } catch (const std::bad_alloc&) {
        program->report(*file, own ? own->offsetOf(own->current()) : 0, code::outOfMemory,
                        "Out of memory: the rest of this file could not be checked",
                        Severity::Error);
        return false;
    } catch (const std::exception&) {
        // The parser failed on a file it accepted before (a deeper stack, less memory): what
        // follows stays unknown.
        return false;
    }
    return true;
}

// The facts are the program's when every file it reaches has given its own. Where each function
// is first defined, and what the includes bring, follows the order of the run.
bool Walker::takeGathered() {
    if (!file->gathered) return false; // not parsed: nothing is known of it
    const Gathered& gathered = *file->gathered;
    for (const auto& [name, from] : gathered.facts.names) {
        NameFacts& to = facts.names[name];
        to.declared = to.declared || from.declared;
        to.types |= from.types;
        if (from.stored && !to.stored) {
            to.sameText = from.sameText;
            to.text = from.text;
            to.readBy = from.readBy;
        } else if (from.stored) {
            to.sameText = to.sameText && from.sameText && to.text == from.text;
            if (to.readBy != from.readBy) to.readBy = {};
        }
        to.stored = to.stored || from.stored;
        to.onlyBools = to.onlyBools && from.onlyBools;
        to.topLevel = to.topLevel || from.topLevel;
        to.local = to.local || from.local;
    }
    for (const auto& [name, counts] : gathered.facts.functions)
        facts.functions[name].insert(counts.begin(), counts.end());
    for (const auto& [name, size] : gathered.facts.arrays) {
        const auto [known, added] = facts.arrays.try_emplace(name, size);
        if (!added && known->second != size) known->second = -1;
    }
    for (const Gathered::Step& step : gathered.steps) {
        if (step.include)
            program->include(*file, step.name, step.at);
        else
            facts.definedAt.try_emplace(step.name, file, step.at);
    }
    return gathered.complete;
}

void Walker::gather(const Node& node) {
    if (!record->complete) return;
    try {
        statement(node);
    } catch (const Abort&) {
        record->complete = false;
    }
}

const Token& Walker::tokenOf(uint64_t offset, size_t after) const {
    const Token* t = reader->token(reader->at(offset) + after);
    if (!t) throw Abort{};
    return *t;
}

// Marks a statement that an inclusion parses but replaces by nothing. Only the outermost one is
// reported: what is inside it is dropped with it.
void Walker::dropping(const Node& node, const char* what, std::string_view name) {
    if (!node.dropped) return;
    if (dropped++ > 0 || !checking()) return;
    std::string statement = what;
    if (!name.empty()) {
        statement += ' ';
        statement += quoted(name);
    }
    if (frames.empty())
        program->report(*file, node.offset, code::droppedByInclude,
                        statement + " never runs: an included file keeps only declarations, "
                                    "functions and return statements");
    else
        program->report(*file, node.offset, code::droppedByInclude,
                        "function " + quoted(frames.back().name) + " loses " + statement +
                            " when its file is included: inside it, only declarations and return "
                            "statements run");
}

void Walker::statement(const Node& node) {
    Level level(depth, stack);
    const int droppedBefore = dropped;
    switch (node.kind) {
    case Kind::Include:
        // An include acts while it is parsed, wherever it stands.
        if (checking())
            program->include(*file, node.as<IncludeNode>().name, node.offset);
        else
            record->steps.push_back({true, keep(node.as<IncludeNode>().name), node.offset});
        break;
    case Kind::Using:
        break;
    case Kind::GlobalVarDecl:
        globalDeclaration(node.as<VarDeclNode>());
        break;
    case Kind::VarDecl: {
        const auto& decl = node.as<VarDeclNode>();
        const Shape value = expression(*decl.expr);
        declare(decl.name, typeOfWord(decl.type), value, false);
        break;
    }
    case Kind::FuncDef:
        functionDefinition(node.as<FuncDefNode>());
        break;
    case Kind::Return:
        returnStatement(node.as<ReturnNode>());
        break;
    case Kind::While:
        dropping(node, "this while loop", {});
        whileStatement(node.as<WhileNode>());
        break;
    case Kind::For:
        dropping(node, "this for loop", {});
        forStatement(node.as<ForNode>());
        break;
    case Kind::If:
        dropping(node, "this if statement", {});
        ifStatement(node.as<IfNode>());
        break;
    case Kind::ArrayDecl:
        if (!checking()) {
            const auto& decl = node.as<ArrayDeclNode>();
            const auto [known, added] = facts.arrays.try_emplace(keep(decl.name), decl.size);
            if (!added && known->second != decl.size) known->second = -1;
            if (known->second < 0) known->second = -1;
        }
        break;
    case Kind::ArraySet:
        arraySet(node.as<ArraySetNode>());
        break;
    case Kind::VarAssign: {
        const auto& assign = node.as<VarAssignNode>();
        dropping(node, "the assignment to", assign.name);
        const Shape value = expression(*assign.expr);
        write(assign.name, value, node.offset, inForHeader ? "loops over" : "assigns to");
        break;
    }
    case Kind::FuncCall: {
        const auto& c = node.as<FuncCallNode>();
        // `print` and `vok` are statements of their own (no name is spelled as either keyword).
        if (c.name == "print") {
            dropping(node, "this print statement", {});
            expression(*c.args.at(0));
        } else if (c.name == "vok") {
            dropping(node, "this vok statement", {});
        } else {
            dropping(node, "the call of", c.name);
            call(c.name, arguments(c.args), node.offset);
        }
        break;
    }
    case Kind::PostInc:
        dropping(node, "the increment of", node.as<PostIncNode>().name);
        increment(node.as<PostIncNode>());
        break;
    case Kind::Block:
        block(node.as<BlockNode>());
        break;
    default:
        throw Abort{};
    }
    dropped = droppedBefore;
}

void Walker::block(const BlockNode& b) {
    for (const NodePtr& s : b.statements)
        statement(*s);
}

void Walker::globalDeclaration(const VarDeclNode& node) {
    const Shape value = expression(*node.expr);
    // The parser keeps the type of a global only when it is one of the four: any other token
    // stands there, and is read from the tokens.
    Ty type = Ty::Other;
    if (!node.type.empty()) {
        type = typeOfWord(node.type);
    } else {
        const Token& typeToken = tokenOf(node, 1);
        if (typeToken.type != TokenType::KwVoid && checking())
            program->report(*file, offsetOf(typeToken), code::notAType,
                            quoted(typeToken.text) + " is no type: the global " +
                                quoted(node.name) + " gets no type and acts as an int");
    }
    declare(node.name, type, value, true);
}

void Walker::functionDefinition(const FuncDefNode& def) {
    const std::string_view name = def.name;
    Frame frame{name, {}, {}, {}};
    for (const Param& param : def.params) {
        frame.declared.push_back(param.name);
        if (checking()) {
            const Token& typeToken = tokenOf(param.offset);
            if (!isTypeKeyword(typeToken.type))
                program->report(*file, offsetOf(typeToken), code::notAType,
                                quoted(param.type) + " is no type: parameter " +
                                    quoted(param.name) + " of " + quoted(name) +
                                    " takes it as its type name and acts as an int");
        } else {
            NameFacts& known = factsOf(param.name);
            known.declared = true;
            known.local = true;
            known.types |= bit(typeOfWord(param.type));
            known.stored = true;
            known.onlyBools = false; // an argument can be anything
            known.sameText = false;
            known.readBy = {};
        }
    }

    // The body runs when the function is called, whatever surrounds the definition.
    const int droppedOutside = dropped;
    const size_t argumentsOutside = argumentDepth;
    const size_t conditionOutside = conditionOf;
    std::vector<Loop> loopsOutside;
    loopsOutside.swap(loops);
    dropped = 0;
    argumentDepth = 0;
    conditionOf = 0;
    frames.push_back(std::move(frame));
    block(*def.body);
    const Frame done = std::move(frames.back());
    frames.pop_back();
    dropped = droppedOutside;
    argumentDepth = argumentsOutside;
    conditionOf = conditionOutside;
    loops.swap(loopsOutside);
    endFrame(done);

    if (checking()) {
        const auto known = facts.functions.find(name);
        const std::string_view kept = known != facts.functions.end() ? known->first : keep(name);
        program->defined.insert(kept);
        program->calls[kept] = done.calls;
    } else {
        auto known = facts.functions.find(name);
        if (known == facts.functions.end()) known = facts.functions.try_emplace(keep(name)).first;
        known->second.insert(def.params.size());
        // Where the name stands, which may be below the type.
        record->steps.push_back({false, known->first, offsetOf(tokenOf(def, 1))});
    }
}

void Walker::returnStatement(const ReturnNode& node) {
    if (node.expr) expression(*node.expr);
    if (checking() && live() && frames.empty())
        program->report(*file, node.offset, code::returnOutsideFunction,
                        "return outside any function: the run stops here with \"Runtime Error: "
                        "return outside a function\"");
}

void Walker::whileStatement(const WhileNode& node) {
    loops.emplace_back(node.offset);
    // `while (true)` as written, not a condition that only turns out true.
    const Node& condition = *node.condition;
    loops.back().forever = condition.kind == Kind::Bool && condition.as<BoolNode>().value &&
                           reader->at(condition.offset) == reader->at(node.offset) + 2;
    const size_t outerCondition = conditionOf;
    conditionOf = loops.size();
    expression(condition);
    conditionOf = outerCondition;
    block(*node.body);
    endLoop();
}

void Walker::forStatement(const ForNode& node) {
    loops.emplace_back(node.offset);
    const bool outer = inForHeader;
    if (node.init) {
        inForHeader = true;
        statement(*node.init);
        inForHeader = outer;
    }
    // Without a condition the parser puts a true where it would stand, at the ";".
    const Node& condition = *node.condition;
    if (condition.kind == Kind::Bool && tokenOf(condition).type == TokenType::Semicolon) {
        loops.back().forever = true;
    } else {
        const size_t outerCondition = conditionOf;
        conditionOf = loops.size();
        expression(condition);
        conditionOf = outerCondition;
    }
    if (node.update) {
        inForHeader = true;
        if (node.update->kind == Kind::VarAssign) {
            const auto& assign = node.update->as<VarAssignNode>();
            const Shape value = expression(*assign.expr);
            write(assign.name, value, assign.offset, "loops over");
        } else {
            expression(*node.update);
        }
        inForHeader = outer;
    }
    block(*node.body);
    endLoop();
}

void Walker::ifStatement(const IfNode& node) {
    expression(*node.condition);
    block(*node.thenBlock);
    if (node.elseBranch) statement(*node.elseBranch);
}

void Walker::arraySet(const ArraySetNode& node) {
    dropping(node, "the set of array", node.name);
    array(node.name, node.offset);
    index(expression(*node.index), *node.index, node, node.name);
    expression(*node.expr);
}

} // namespace zivorev::check
