#include "Build.h"

#include "functions/Function.h"
#include "functions/Input.h"
#include "runtime/ControlNodes.h"
#include "runtime/ExprNodes.h"
#include "runtime/VarNodes.h"

namespace zivorev {

namespace {

using syntax::Kind;

Binding& bind(Context& context, const std::string& name) {
    return context.binding(intern(name));
}

NodeList buildAll(const syntax::NodeList& expressions, Context& context) {
    NodeList out;
    out.reserve(expressions.size());
    for (const syntax::NodePtr& e : expressions)
        out.push_back(buildExpression(*e, context));
    return out;
}

// A block that stands as a branch or a body: it is no statement of its own.
Owned<BlockNode> buildBlock(const syntax::BlockNode& block, Context& context) {
    auto out = makeNode<BlockNode>();
    for (const syntax::NodePtr& s : block.statements)
        out->append(buildStatement(*s, context));
    return out;
}

NodePtr buildOptional(const syntax::NodePtr& expression, Context& context) {
    return expression ? buildExpression(*expression, context) : NodePtr();
}

} // namespace

NodePtr buildExpression(const syntax::Node& n, Context& context) {
    switch (n.kind) {
    case Kind::Number:
        return makeNode<NumberNode>(n.as<syntax::NumberNode>().value);
    case Kind::String:
        return makeNode<StringNode>(n.as<syntax::StringNode>().value);
    case Kind::Bool:
        return makeNode<BoolNode>(n.as<syntax::BoolNode>().value);
    case Kind::VarAccess:
        return makeNode<VarAccessNode>(bind(context, n.as<syntax::VarAccessNode>().name));
    case Kind::BinOp: {
        const auto& op = n.as<syntax::BinOpNode>();
        NodePtr left = buildExpression(*op.left, context);
        return BinOpNode::make(op.op, std::move(left), buildExpression(*op.right, context));
    }
    case Kind::Not:
        return makeNode<NotNode>(buildExpression(*n.as<syntax::NotNode>().operand, context));
    case Kind::PostInc:
        return makeNode<PostIncNode>(bind(context, n.as<syntax::PostIncNode>().name));
    case Kind::ArrayGet: {
        const auto& get = n.as<syntax::ArrayGetNode>();
        Binding& array = bind(context, get.name);
        return makeNode<ArrayGetNode>(array, buildExpression(*get.index, context));
    }
    case Kind::FuncCall: {
        const auto& call = n.as<syntax::FuncCallNode>();
        Binding& name = bind(context, call.name);
        return FuncCallNode::make(name, buildAll(call.args, context));
    }
    case Kind::Input:
        return makeNode<InputNode>();
    case Kind::VarAssign: {
        const auto& assign = n.as<syntax::VarAssignNode>();
        Binding& name = bind(context, assign.name);
        return makeNode<VarAssignNode>(name, buildExpression(*assign.expr, context));
    }
    default:
        return buildStatement(n, context);
    }
}

NodePtr buildStatement(const syntax::Node& n, Context& context) {
    NodePtr out;
    if (n.dropped) {
        out = makeNode<BlockNode>();
    } else {
        switch (n.kind) {
        case Kind::VarDecl:
        case Kind::GlobalVarDecl: {
            const auto& decl = n.as<syntax::VarDeclNode>();
            Binding& name = bind(context, decl.name);
            NodePtr init = buildExpression(*decl.expr, context);
            if (n.kind == Kind::VarDecl)
                out = makeNode<VarDeclNode>(decl.type, name, std::move(init));
            else
                out = makeNode<GlobalVarDeclNode>(decl.type, name, std::move(init));
            break;
        }
        case Kind::ArrayDecl: {
            const auto& decl = n.as<syntax::ArrayDeclNode>();
            out = makeNode<ArrayDeclNode>(bind(context, decl.name), decl.size);
            break;
        }
        case Kind::ArraySet: {
            const auto& set = n.as<syntax::ArraySetNode>();
            Binding& array = bind(context, set.name);
            NodePtr index = buildExpression(*set.index, context);
            out = makeNode<ArraySetNode>(array, std::move(index),
                                         buildExpression(*set.expr, context));
            break;
        }
        case Kind::Block:
            out = buildBlock(n.as<syntax::BlockNode>(), context);
            break;
        case Kind::If: {
            const auto& ifNode = n.as<syntax::IfNode>();
            NodePtr condition = buildExpression(*ifNode.condition, context);
            Owned<BlockNode> thenBlock = buildBlock(*ifNode.thenBlock, context);
            NodePtr elseBranch;
            if (const syntax::Node* e = ifNode.elseBranch.get())
                elseBranch = e->kind == Kind::If
                                 ? buildStatement(*e, context) // `else if` is a statement
                                 : NodePtr(buildBlock(e->as<syntax::BlockNode>(), context));
            out =
                makeNode<IfNode>(std::move(condition), std::move(thenBlock), std::move(elseBranch));
            break;
        }
        case Kind::While: {
            const auto& loop = n.as<syntax::WhileNode>();
            NodePtr condition = buildExpression(*loop.condition, context);
            out = makeNode<WhileNode>(std::move(condition), buildBlock(*loop.body, context));
            break;
        }
        case Kind::For: {
            const auto& loop = n.as<syntax::ForNode>();
            NodePtr init = loop.init ? buildStatement(*loop.init, context) : NodePtr();
            NodePtr condition = buildExpression(*loop.condition, context);
            NodePtr update = buildOptional(loop.update, context);
            out = makeNode<ForNode>(std::move(init), std::move(condition), std::move(update),
                                    buildBlock(*loop.body, context));
            break;
        }
        case Kind::Return:
            out = makeNode<ReturnNode>(buildOptional(n.as<syntax::ReturnNode>().expr, context));
            break;
        case Kind::Using:
            out = makeNode<UsingNode>(n.as<syntax::UsingNode>().moduleName);
            break;
        case Kind::FuncDef: // registered while it was parsed
        case Kind::Include: // ran while it was parsed
            out = makeNode<BlockNode>();
            break;
        default:
            out = buildExpression(n, context);
            break;
        }
    }
    out->line = n.line;
    out->file = n.file;
    out->offset = n.offset < UINT32_MAX ? uint32_t(n.offset) : UINT32_MAX;
    return out;
}

void defineFunction(const syntax::FuncDefNode& def, Context& context) {
    Binding& name = bind(context, def.name);
    std::vector<FuncParam> params;
    params.reserve(def.params.size());
    for (const syntax::Param& p : def.params)
        params.push_back({p.type, p.name, &bind(context, p.name), typeFromName(p.type)});
    std::shared_ptr<BlockNode> body = buildBlock(*def.body, context);
    name.function = std::make_shared<FuncDefNode>(def.returnType, name.name, std::move(params),
                                                  std::move(body));
}

} // namespace zivorev
