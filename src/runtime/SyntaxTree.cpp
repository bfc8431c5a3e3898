#include "SyntaxTree.h"

namespace zivorev::syntax {

void NodeDeleter::operator()(Node* node) const noexcept {
    std::vector<Node*> pending;
    try {
        pending.push_back(node);
    } catch (...) {
        delete node;
        return;
    }
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        try {
            n->releaseChildren(pending);
        } catch (...) {
            // No memory for the list: the children still attached are freed recursively.
        }
        delete n;
    }
}

namespace {

void indentBy(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i)
        out << "  ";
}

void dumpChild(const NodePtr& child, std::ostream& out, int indent) {
    if (child) child->dump(out, indent);
}

} // namespace

void NumberNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "NumberNode " << value << (isFloat ? " float" : " int") << '\n';
}

void StringNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "StringNode \"" << value << "\"\n";
}

void BoolNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "BoolNode " << (value ? "true" : "false") << '\n';
}

void VarAccessNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "VarAccessNode " << name << '\n';
}

void BinOpNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "BinOpNode " << lexeme(op) << '\n';
    left->dump(out, indent + 1);
    right->dump(out, indent + 1);
}

void NotNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "NotNode\n";
    operand->dump(out, indent + 1);
}

void PostIncNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "PostIncNode " << name << '\n';
}

void ArrayGetNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "ArrayGetNode " << name << '\n';
    index->dump(out, indent + 1);
}

void FuncCallNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "FuncCallNode " << name << '\n';
    for (const NodePtr& a : args)
        a->dump(out, indent + 1);
}

void InputNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "InputNode\n";
}

void VarDeclNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << (kind == Kind::GlobalVarDecl ? "GlobalVarDeclNode " : "VarDeclNode ")
        << (type.empty() ? "<none>" : type) << ' ' << name << '\n';
    expr->dump(out, indent + 1);
}

void VarAssignNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "VarAssignNode " << name << '\n';
    expr->dump(out, indent + 1);
}

void ArrayDeclNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "ArrayDeclNode " << name << ' ' << size << '\n';
}

void ArraySetNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "ArraySetNode " << name << '\n';
    index->dump(out, indent + 1);
    expr->dump(out, indent + 1);
}

void BlockNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "BlockNode\n";
    for (const NodePtr& s : statements)
        s->dump(out, indent + 1);
}

void IfNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "IfNode\n";
    condition->dump(out, indent + 1);
    thenBlock->dump(out, indent + 1);
    dumpChild(elseBranch, out, indent + 1);
}

void WhileNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "WhileNode\n";
    condition->dump(out, indent + 1);
    body->dump(out, indent + 1);
}

void ForNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "ForNode\n";
    dumpChild(init, out, indent + 1);
    condition->dump(out, indent + 1);
    dumpChild(update, out, indent + 1);
    body->dump(out, indent + 1);
}

void FuncDefNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "FuncDefNode " << returnType << ' ' << name << '(';
    for (size_t i = 0; i < params.size(); ++i)
        out << (i ? ", " : "") << params[i].type << ' ' << params[i].name;
    out << ")\n";
    body->dump(out, indent + 1);
}

void ReturnNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "ReturnNode\n";
    dumpChild(expr, out, indent + 1);
}

void IncludeNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "IncludeNode \"" << name << "\"\n";
}

void UsingNode::dump(std::ostream& out, int indent) const {
    indentBy(out, indent);
    out << "UsingNode " << moduleName << '\n';
}

LineIndex::LineIndex(std::string_view text) {
    starts.push_back(0);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') starts.push_back(i + 1);
}

LineIndex::Position LineIndex::at(uint64_t offset) const {
    const auto next = std::upper_bound(starts.begin(), starts.end(), offset);
    const size_t line = size_t(next - starts.begin()); // at least 1: starts[0] is 0
    return {uint32_t(line), uint32_t(offset - starts[line - 1] + 1)};
}

} // namespace zivorev::syntax
