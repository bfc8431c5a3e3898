// What scripts cannot show: the shapes of parsed trees, values of statements, and how call scopes
// hide and restore bindings.
#include "Interpreter.h"
#include "Lexer.h"
#include "Parser.h"
#include "functions/Function.h"
#include "runtime/Context.h"
#include "runtime/compiler/Compiler.h"
#include "runtime/vm/Vm.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zivorev {
namespace {

std::string dumpExpression(const std::string& source) {
    Interpreter interpreter;
    Parser parser(Lexer(source).tokenize(), interpreter.global());
    syntax::NodePtr node = parser.expression();
    std::ostringstream out;
    node->dump(out, 0);
    return out.str();
}

std::string dumpStatement(const std::string& source) {
    Interpreter interpreter;
    Parser parser(Lexer(source).tokenize(), interpreter.global());
    syntax::NodePtr node = parser.statement();
    std::ostringstream out;
    node->dump(out, 0);
    return out.str();
}

// The product has to be the right child of the sum; grouping from the left would put the + below
// the *.
TEST(TreeShape, MultiplicationBindsTighterThanAddition) {
    EXPECT_EQ(dumpExpression("a + b * c"), "BinOpNode +\n"
                                           "  VarAccessNode a\n"
                                           "  BinOpNode *\n"
                                           "    VarAccessNode b\n"
                                           "    VarAccessNode c\n");
}

// The nesting decides the result: (1 - 2) - 3 is -4, whereas 1 - (2 - 3) would be 2.
TEST(TreeShape, SubtractionIsLeftAssociative) {
    EXPECT_EQ(dumpExpression("1 - 2 - 3"), "BinOpNode -\n"
                                           "  BinOpNode -\n"
                                           "    NumberNode 1 int\n"
                                           "    NumberNode 2 int\n"
                                           "  NumberNode 3 int\n");
}

// There is no node of its own for a sign: -2 * 3 becomes (0 - 2) * 3, with the subtraction below
// the product.
TEST(TreeShape, NegationIsSubtractionFromZero) {
    EXPECT_EQ(dumpExpression("-2 * 3"), "BinOpNode *\n"
                                        "  BinOpNode -\n"
                                        "    NumberNode 0 int\n"
                                        "    NumberNode 2 int\n"
                                        "  NumberNode 3 int\n");
}

// The lexer joins the first two plus signs into one token, and the third remains as the addition.
TEST(TreeShape, PostIncrementInsideASum) {
    EXPECT_EQ(dumpExpression("x++ + 1"), "BinOpNode +\n"
                                         "  PostIncNode x\n"
                                         "  NumberNode 1 int\n");
}

// The second IfNode takes the place of the else block as third child of the first, and the final
// else belongs to that inner node.
TEST(TreeShape, ElseIfNestsInTheElseBranch) {
    EXPECT_EQ(dumpStatement("if (a) {} else if (b) {} else {}"), "IfNode\n"
                                                                 "  VarAccessNode a\n"
                                                                 "  BlockNode\n"
                                                                 "  IfNode\n"
                                                                 "    VarAccessNode b\n"
                                                                 "    BlockNode\n"
                                                                 "    BlockNode\n");
}

// The omitted first and last clauses leave no line in the dump; only the condition is filled in.
TEST(TreeShape, ForWithoutClausesGetsATrueCondition) {
    EXPECT_EQ(dumpStatement("for (;;) {}"), "ForNode\n"
                                            "  BoolNode true\n"
                                            "  BlockNode\n");
}

TEST(TreeShape, GlobalWithAnUntypedTokenHasNoType) {
    EXPECT_EQ(dumpStatement("global void g = 1;"), "GlobalVarDeclNode <none> g\n"
                                                   "  NumberNode 1 int\n");
}

TEST(Statements, UsingIsAcceptedAndEvaluatesToVoid) {
    Interpreter interpreter;
    Parser parser(Lexer("using a.b;").tokenize(), interpreter.global());
    syntax::NodePtr tree = parser.statement();
    ASSERT_EQ(tree->kind, syntax::Kind::Using);
    EXPECT_EQ(tree->as<syntax::UsingNode>().moduleName, "a.b");
    const Chunk code = compileStatement(*tree, parser.context);
    Value v = Vm(parser.context).run(code);
    EXPECT_EQ(v.type(), Type::Void);
    EXPECT_EQ(v.data(), "");
}

TEST(Statements, AFunctionDefinitionIsRegisteredWhileParsed) {
    Interpreter interpreter;
    Parser parser(Lexer("int f(int a, string b) { return a; }").tokenize(), interpreter.global());
    syntax::NodePtr tree = parser.statement();
    ASSERT_EQ(tree->kind, syntax::Kind::FuncDef);
    const Chunk code = compileStatement(*tree, parser.context); // where it stands, it halts
    ASSERT_EQ(code.code.size(), 1u);
    EXPECT_EQ(code.code[0].op, Opcode::Halt);
    auto fn = parser.context.getFunc(interpreter.symbols.intern("f"));
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->params.size(), 2u);
    EXPECT_EQ(fn->params[1].type, "string");
    EXPECT_EQ(fn->params[1].name, "b");
}

TEST(Scopes, ACallHidesAndRestoresTheBindingsItDeclares) {
    Interpreter interpreter;
    Context& global = interpreter.global();
    Binding& v = global.binding(interpreter.symbols.intern("v"));
    global.defineVar(v, Type::Int, Value::ofInt(Type::Int, 1));
    global.defineArray(global.binding(interpreter.symbols.intern("a")), 2);
    {
        CallScope outer(global);
        global.defineVar(v, Type::String, Value(Type::String, "outer"));
        global.defineArray(global.binding(interpreter.symbols.intern("a")), 5);
        {
            CallScope inner(global);
            EXPECT_EQ(global.getVar(interpreter.symbols.intern("v")).data(),
                      "outer"); // seen through the caller
            global.defineGlobalVar(v, Type::Int, Value::ofInt(Type::Int, 2));
            EXPECT_EQ(global.getVar(interpreter.symbols.intern("v")).data(), "outer");
        }
        EXPECT_EQ(Context::getArray(global.binding(interpreter.symbols.intern("a"))).size(), 5u);
    }
    EXPECT_EQ(global.getVar(interpreter.symbols.intern("v")).data(),
              "2"); // the global declaration stays
    EXPECT_EQ(Context::getArray(global.binding(interpreter.symbols.intern("a"))).size(), 2u);
    EXPECT_EQ(global.depth, 0u);
}

// A run that ends inside calls leaves every binding as it was before them: parameters, the
// declarations of the bodies, arrays, the call depth.
TEST(Scopes, AnErrorInsideCallsPutsEveryBindingBack) {
    Interpreter interpreter;
    Parser parser(Lexer("int v = 1; string w = \"w\"; array a 2;"
                        "int inner(int v) { array a 5; int w = 9; return v / 0; }"
                        "int outer(int v, string w) { int x = 3; return inner(v + x); }"
                        "int many(int a1, int a2, int a3, int v) { return outer(v, w); }"
                        "print(many(1, 2, 3, 4));")
                      .tokenize(),
                  interpreter.global());
    EXPECT_ANY_THROW(parser.run());
    Context& c = parser.context;
    EXPECT_EQ(c.getVar(interpreter.symbols.intern("v")).data(), "1");
    EXPECT_EQ(c.getVar(interpreter.symbols.intern("w")).data(), "w");
    EXPECT_TRUE(c.binding(interpreter.symbols.intern("x")).var.isAbsent());
    EXPECT_TRUE(c.binding(interpreter.symbols.intern("a1")).var.isAbsent());
    EXPECT_EQ(Context::getArray(c.binding(interpreter.symbols.intern("a"))).size(), 2u);
    EXPECT_EQ(c.binding(interpreter.symbols.intern("v")).varDepth, 0u);
    EXPECT_EQ(c.depth, 0u);
    EXPECT_EQ(c.binding(interpreter.symbols.intern("w")).varDepth, 0u);
    EXPECT_EQ(c.binding(interpreter.symbols.intern("x")).varDepth, 0u);
}

TEST(Scopes, FunctionsLiveAsLongAsTheirScope) {
    std::weak_ptr<Function> watch;
    {
        Interpreter interpreter;
        Parser parser(Lexer("int f() { return 1; }").tokenize(), interpreter.global());
        parser.statement();
        watch = parser.context.getFunc(interpreter.symbols.intern("f"));
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(Scopes, GetFuncOfAnUnknownNameIsEmpty) {
    Interpreter interpreter;
    Context& global = interpreter.global();
    EXPECT_EQ(global.getFunc(interpreter.symbols.intern("nowhere")), nullptr);
}

} // namespace
} // namespace zivorev
