#pragma once
// Nodes that declare and change variables and arrays.
#include "ExprNodes.h"
#include "FloatPlan.h"

#include <string>

namespace zivorev {

// What the two declarations share: the declared type name, the variable and its initialiser.
class DeclarationNode : public StatementNode {
public:
    DeclarationNode(std::string type, Binding& binding, NodePtr expr);
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }

    std::string type;
    Binding& binding;
    NodePtr expr;

protected:
    void dumpAs(std::ostream& out, int indent, const char* className) const;
    Type declared;       // `type` as the operators see it
    const IntPlan* plan; // the initialiser's, if it has one
};

class VarDeclNode : public DeclarationNode {
public:
    using DeclarationNode::DeclarationNode;
    void exec(Context& ctx) override {
        int32_t n;
        if (plan && plan->run(n))
            ctx.defineVar(binding, declared, plan->valueOf(n));
        else
            ctx.defineVar(binding, declared, expr->eval(ctx));
    }
    void dump(std::ostream& out, int indent) const override { dumpAs(out, indent, "VarDeclNode"); }
};

// Evaluates its initialiser in the current scope and defines the variable in the global one.
class GlobalVarDeclNode : public DeclarationNode {
public:
    using DeclarationNode::DeclarationNode;
    void exec(Context& ctx) override { ctx.defineGlobalVar(binding, declared, expr->eval(ctx)); }
    void dump(std::ostream& out, int indent) const override {
        dumpAs(out, indent, "GlobalVarDeclNode");
    }
};

class VarAssignNode : public StatementNode {
public:
    VarAssignNode(Binding& binding, NodePtr expr);
    void exec(Context& ctx) override {
        int32_t n, old;
        if (!plan || !plan->run(n)) {
            if (checkedFloat.run(binding, ctx, plan)) return;
            if (floatPlan)
                assignFloatPlan(binding, *floatPlan, ctx);
            else
                Context::setVar(binding, expr->eval(ctx));
        } else if (!plan->comparison && binding.var.plainInt(old)) [[likely]] {
            binding.var.setHeldInt(n);
        } else if (plan->comparison || binding.var.isAbsent()) {
            Context::setVar(binding, plan->valueOf(n));
        } else {
            binding.var.assignInt(n); // as setVar does with an integer typed "int"
        }
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(expr, out); }

    Binding& binding;
    NodePtr expr;

private:
    const IntPlan* plan; // the expression's, if it has one
    const FloatPlanNode* floatPlan;
    FloatAssign checkedFloat; // float steps for an expression without a float literal
};

class ArrayDeclNode : public StatementNode {
public:
    ArrayDeclNode(Binding& binding, int32_t size) : binding(binding), size(size) {}
    void exec(Context& ctx) override { ctx.defineArray(binding, size_t(size)); }
    void dump(std::ostream& out, int indent) const override;

    Binding& binding;
    int32_t size;
};

class ArraySetNode : public StatementNode {
public:
    ArraySetNode(Binding& binding, NodePtr index, NodePtr expr);
    // Stores in place where the index and the value are plain integers, had from a variable or a
    // plan, and the array is there and long enough; anything else takes the general path, which
    // starts over (reading and planning have no effect but the errors both would raise alike).
    void exec(Context& ctx) override {
        int32_t i, n;
        Array* const a = binding.array;
        if (a && plainIndex(i) && plainValue(n) && a->setIntInRange(i, n)) [[likely]]
            return;
        store(ctx);
    }
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override {
        release(index, out);
        release(expr, out);
    }

    Binding& binding;
    NodePtr index;
    NodePtr expr;

private:
    bool plainIndex(int32_t& i) const {
        if (indexPlan) return indexPlan->run(i);
        return directIndex.usable() && directIndex.peek().plainInt(i);
    }
    // A value the array keeps as it keeps an integer result: typed "int", held as an integer.
    bool plainValue(int32_t& n) const {
        if (exprPlan) return exprPlan->run(n);
        if (!directExpr.usable() || !directExpr.peek().isPlainInt()) return false;
        n = directExpr.peek().heldInt();
        return true;
    }
    [[gnu::noinline]] void store(Context& ctx);
    DirectRead directIndex, directExpr;
    // The index's plan where it yields an integer, and the value's where it is an integer
    // operator (whose result is typed "int", as the plan's is).
    const IntPlan* indexPlan = nullptr;
    const IntPlan* exprPlan = nullptr;
};

class ArrayGetNode : public Node {
public:
    ArrayGetNode(Binding& binding, NodePtr index);
    Value eval(Context& ctx) override;
    void dump(std::ostream& out, int indent) const override;
    void releaseChildren(std::vector<Node*>& out) override { release(index, out); }

    // When a parent's plan takes this read in; the index keeps its own.
    void dropPlan() { plan.reset(); }

    Binding& binding;
    NodePtr index;

private:
    friend class IntPlan;
    DirectRead directIndex;
    // The read as part of integer arithmetic, where the index is eligible. Its result does not
    // keep the element's type name, so this node's own evaluation uses it only where every
    // element is typed "int".
    std::unique_ptr<IntPlan> plan;
};

} // namespace zivorev
