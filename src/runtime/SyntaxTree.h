#pragma once
// The syntax tree: what the parser makes of a statement, and nothing more. Nodes only describe
// the program, with names as written and literals as their texts; running a statement means
// building its executable form from this tree (Build.h). The checker and the prompt read the same
// tree.
//
// Every node knows where it stands: `line` as the lexer counts lines (a raw line break inside a
// string literal does not count, and messages use this line) and `offset`, the byte of the text
// where its first token starts, from which LineIndex gives the physical line and the column.
#include "Operator.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zivorev::syntax {

enum class Kind : uint8_t {
    Number,
    String,
    Bool,
    VarAccess,
    BinOp,
    Not,
    PostInc,
    ArrayGet,
    FuncCall,
    Input,
    VarDecl,
    GlobalVarDecl,
    VarAssign,
    ArrayDecl,
    ArraySet,
    Block,
    If,
    While,
    For,
    FuncDef,
    Return,
    Include,
    Using,
};

struct Node;

// Frees a tree of any depth in constant stack: children are taken off before a node is deleted.
struct NodeDeleter {
    void operator()(Node* node) const noexcept;
};
template <typename T> using Owned = std::unique_ptr<T, NodeDeleter>;
using NodePtr = Owned<Node>;
using NodeList = std::vector<NodePtr>;

template <typename T, typename... Args> Owned<T> make(Args&&... args) {
    return Owned<T>(new T(std::forward<Args>(args)...));
}

struct Node {
    explicit Node(Kind kind) : kind(kind) {}
    virtual ~Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Prints the subtree, one node per line, for parser tests and debugging.
    virtual void dump(std::ostream& out, int indent) const = 0;
    // Moves the node's children into `out`, for NodeDeleter.
    virtual void releaseChildren(std::vector<Node*>& out) { (void)out; }

    template <typename T> T& as() { return static_cast<T&>(*this); }
    template <typename T> const T& as() const { return static_cast<const T&>(*this); }

    Kind kind;
    // A statement of an included file that the run replaces by an empty block.
    bool dropped = false;
    int32_t line = 0;
    uint32_t file = 0; // which source file (an id in SourceFiles); set on statements
    uint64_t offset = 0;
    // Height of the subtree as the run sees it (a dropped statement or a definition counts 1);
    // the parser bounds it, so that nothing that walks a tree recursively runs out of stack.
    uint32_t depth = 1;

protected:
    template <typename T> static void release(Owned<T>& child, std::vector<Node*>& out) {
        if (!child) return;
        out.push_back(child.get());
        (void)child.release();
    }
    static void releaseAll(NodeList& children, std::vector<Node*>& out) {
        for (NodePtr& c : children)
            release(c, out);
    }
    static uint32_t depthOf(const NodePtr& n) { return n ? n->depth : 0; }
};

// --- Expressions ---

struct NumberNode final : Node {
    explicit NumberNode(std::string value)
        : Node(Kind::Number), value(std::move(value)),
          isFloat(this->value.find('.') != std::string::npos) {}
    void dump(std::ostream& out, int indent) const override;
    std::string value; // the literal's text, unchanged
    bool isFloat;      // it has a "."
};

struct StringNode final : Node {
    explicit StringNode(std::string value) : Node(Kind::String), value(std::move(value)) {}
    void dump(std::ostream& out, int indent) const override;
    std::string value; // the contents, escapes undone
};

struct BoolNode final : Node {
    explicit BoolNode(bool value) : Node(Kind::Bool), value(value) {}
    void dump(std::ostream& out, int indent) const override;
    bool value;
};

struct VarAccessNode final : Node {
    explicit VarAccessNode(std::string name) : Node(Kind::VarAccess), name(std::move(name)) {}
    void dump(std::ostream& out, int indent) const override;
    std::string name;
};

struct BinOpNode final : Node {
    BinOpNode(Op op, NodePtr left, NodePtr right, bool negation = false)
        : Node(Kind::BinOp), op(op), negation(negation), left(std::move(left)),
          right(std::move(right)) {
        depth = 1 + std::max(this->left->depth, this->right->depth);
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(left, out);
        release(right, out);
    }
    Op op;
    // A prefix minus: `-x` is `0 - x`, with a literal 0 that stands nowhere in the text.
    bool negation;
    NodePtr left, right;
};

struct NotNode final : Node {
    explicit NotNode(NodePtr operand) : Node(Kind::Not), operand(std::move(operand)) {
        depth = 1 + this->operand->depth;
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(operand, out); }
    NodePtr operand;
};

struct PostIncNode final : Node {
    explicit PostIncNode(std::string name) : Node(Kind::PostInc), name(std::move(name)) {}
    void dump(std::ostream& out, int indent) const override;
    std::string name;
};

struct ArrayGetNode final : Node {
    ArrayGetNode(std::string name, NodePtr index)
        : Node(Kind::ArrayGet), name(std::move(name)), index(std::move(index)) {
        depth = 1 + this->index->depth;
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(index, out); }
    std::string name;
    NodePtr index;
};

// Every call, of a built-in or of a user function: which one answers is decided when it runs.
struct FuncCallNode final : Node {
    FuncCallNode(std::string name, NodeList args)
        : Node(Kind::FuncCall), name(std::move(name)), args(std::move(args)) {
        for (const NodePtr& a : this->args)
            depth = std::max(depth, a->depth + 1);
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { releaseAll(args, out); }
    std::string name;
    NodeList args;
};

struct InputNode final : Node {
    InputNode() : Node(Kind::Input) {}
    void dump(std::ostream& out, int indent) const override;
};

// --- Statements ---

// `type name = expr;`, and `global type name = expr;` (`global` marks it; an untyped global has
// an empty type).
struct VarDeclNode final : Node {
    VarDeclNode(bool global, std::string type, std::string name, NodePtr expr)
        : Node(global ? Kind::GlobalVarDecl : Kind::VarDecl), type(std::move(type)),
          name(std::move(name)), expr(std::move(expr)) {
        depth = 1 + this->expr->depth;
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }
    std::string type, name;
    NodePtr expr;
};

struct VarAssignNode final : Node {
    VarAssignNode(std::string name, NodePtr expr)
        : Node(Kind::VarAssign), name(std::move(name)), expr(std::move(expr)) {
        depth = 1 + this->expr->depth;
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }
    std::string name;
    NodePtr expr;
};

struct ArrayDeclNode final : Node {
    ArrayDeclNode(std::string name, int32_t size)
        : Node(Kind::ArrayDecl), name(std::move(name)), size(size) {}
    void dump(std::ostream& out, int indent) const override;
    std::string name;
    int32_t size;
};

struct ArraySetNode final : Node {
    ArraySetNode(std::string name, NodePtr index, NodePtr expr)
        : Node(Kind::ArraySet), name(std::move(name)), index(std::move(index)),
          expr(std::move(expr)) {
        depth = 1 + std::max(this->index->depth, this->expr->depth);
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(index, out);
        release(expr, out);
    }
    std::string name;
    NodePtr index, expr;
};

struct BlockNode final : Node {
    BlockNode() : Node(Kind::Block) {}
    void append(NodePtr statement) {
        depth = std::max(depth, statement->depth + 1);
        statements.push_back(std::move(statement));
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { releaseAll(statements, out); }
    NodeList statements;
};

// `if (condition) thenBlock [else elseBranch]`; an `else if` is an IfNode as the else branch.
struct IfNode final : Node {
    IfNode(NodePtr condition, Owned<BlockNode> thenBlock, NodePtr elseBranch)
        : Node(Kind::If), condition(std::move(condition)), thenBlock(std::move(thenBlock)),
          elseBranch(std::move(elseBranch)) {
        depth = 1 + std::max({this->condition->depth, this->thenBlock->depth,
                              depthOf(this->elseBranch)});
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(condition, out);
        release(thenBlock, out);
        release(elseBranch, out);
    }
    NodePtr condition;
    Owned<BlockNode> thenBlock;
    NodePtr elseBranch; // possibly empty
};

struct WhileNode final : Node {
    WhileNode(NodePtr condition, Owned<BlockNode> body)
        : Node(Kind::While), condition(std::move(condition)), body(std::move(body)) {
        depth = 1 + std::max(this->condition->depth, this->body->depth);
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(condition, out);
        release(body, out);
    }
    NodePtr condition;
    Owned<BlockNode> body;
};

// A `for` without a condition has the literal true as its condition.
struct ForNode final : Node {
    ForNode(NodePtr init, NodePtr condition, NodePtr update, Owned<BlockNode> body)
        : Node(Kind::For), init(std::move(init)), condition(std::move(condition)),
          update(std::move(update)), body(std::move(body)) {
        depth = 1 + std::max({depthOf(this->init), this->condition->depth, depthOf(this->update),
                              this->body->depth});
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(init, out);
        release(condition, out);
        release(update, out);
        release(body, out);
    }
    NodePtr init; // possibly empty: a statement
    NodePtr condition;
    NodePtr update; // possibly empty: a VarAssignNode or an expression
    Owned<BlockNode> body;
};

struct Param {
    std::string type; // the token's text, whatever kind it is
    std::string name;
    uint64_t offset; // of the type token
};

// A definition; registered while it is parsed, after which it does nothing where it stands.
struct FuncDefNode final : Node {
    FuncDefNode(std::string returnType, std::string name, std::vector<Param> params,
                Owned<BlockNode> body)
        : Node(Kind::FuncDef), returnType(std::move(returnType)), name(std::move(name)),
          params(std::move(params)), body(std::move(body)) {}
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(body, out); }
    std::string returnType, name;
    std::vector<Param> params;
    Owned<BlockNode> body;
};

struct ReturnNode final : Node {
    explicit ReturnNode(NodePtr expr) : Node(Kind::Return), expr(std::move(expr)) {
        if (this->expr) depth = 1 + this->expr->depth;
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }
    NodePtr expr; // possibly empty
};

// `include("name");`: the file runs while the statement is parsed.
struct IncludeNode final : Node {
    explicit IncludeNode(std::string name) : Node(Kind::Include), name(std::move(name)) {}
    void dump(std::ostream& out, int indent) const override;
    std::string name;
};

struct UsingNode final : Node {
    explicit UsingNode(std::string moduleName)
        : Node(Kind::Using), moduleName(std::move(moduleName)) {}
    void dump(std::ostream& out, int indent) const override;
    std::string moduleName;
};

// Physical lines and columns of a text, as editors count them: every line break counts, columns
// are bytes from 1. Built from the text as it was read (the lexer writes string contents over
// their literals).
class LineIndex {
public:
    explicit LineIndex(std::string_view text);
    struct Position {
        uint32_t line;   // from 1
        uint32_t column; // from 1, in bytes
    };
    Position at(uint64_t offset) const;

private:
    std::vector<uint64_t> starts; // the offset of each line's first byte
};

} // namespace zivorev::syntax
