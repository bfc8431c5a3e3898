// Where the parser says each node stands: the lexer's line for messages, and an offset that the
// line index turns into the physical line and column an editor shows.
#include "runtime/SyntaxTree.h"
#include "Interpreter.h"
#include "Lexer.h"
#include "Parser.h"
#include "runtime/Error.h"

#include <gtest/gtest.h>

namespace zivorev {
namespace {

struct Place {
    int32_t line;
    uint32_t physicalLine, column;
};

Place placeOf(const syntax::Node& n, const syntax::LineIndex& index) {
    const auto p = index.at(n.offset);
    return {n.line, p.line, p.column};
}

TEST(SyntaxTreePlaces, NodesKnowTheirLineAndColumn) {
    // A raw line break inside a string counts for editors, not for messages.
    const std::string source = "int a = 1;\n  print(\"x\ny\" + a);\n\tb = a * 2;\n";
    const syntax::LineIndex index(source);
    Interpreter interpreter;
    Parser parser(Lexer(source).tokenize(), interpreter.global());

    syntax::NodePtr first = parser.statement();
    const Place decl = placeOf(*first, index);
    EXPECT_EQ(decl.line, 1);
    EXPECT_EQ(decl.physicalLine, 1u);
    EXPECT_EQ(decl.column, 1u);

    syntax::NodePtr second = parser.statement();
    const auto& call = second->as<syntax::FuncCallNode>();
    EXPECT_EQ(placeOf(call, index).column, 3u);
    const auto& sum = call.args[0]->as<syntax::BinOpNode>();
    const Place literal = placeOf(*sum.left, index); // at its opening quote
    EXPECT_EQ(literal.physicalLine, 2u);
    EXPECT_EQ(literal.column, 9u);
    const Place name = placeOf(*sum.right, index);
    EXPECT_EQ(name.line, 2);
    EXPECT_EQ(name.physicalLine, 3u);
    EXPECT_EQ(name.column, 6u);

    syntax::NodePtr third = parser.statement();
    const Place assign = placeOf(*third, index);
    EXPECT_EQ(assign.line, 3);
    EXPECT_EQ(assign.physicalLine, 4u);
    EXPECT_EQ(assign.column, 2u); // after the tab, counted as one byte
    EXPECT_TRUE(parser.atEnd());
}

TEST(SyntaxTreePlaces, AnErrorCarriesTheOffsetOfItsToken) {
    const std::string source = "int a = 1;\nprint(a b);";
    Interpreter interpreter;
    Parser parser(Lexer(source).tokenize(), interpreter.global());
    parser.statement();
    try {
        parser.statement();
        FAIL() << "expected a syntax error";
    } catch (const PlacedError& e) {
        EXPECT_EQ(e.message(), "Syntax Error: Expected token 9 got 'b' line 2");
        EXPECT_EQ(e.offset, source.find(" b") + 1);
        EXPECT_EQ(e.width, 1u);
    }
}

TEST(SyntaxTreePlaces, AnIncludedFilesRunDropsWhatItWouldDoButTheTreeKeepsIt) {
    Interpreter interpreter;
    Parser parser(Lexer("print(1); int x = 2;").tokenize(), interpreter.global());
    parser.isIncluded = true;
    syntax::NodePtr print = parser.statement();
    EXPECT_EQ(print->kind, syntax::Kind::FuncCall);
    EXPECT_TRUE(print->dropped);
    syntax::NodePtr decl = parser.statement();
    EXPECT_FALSE(decl->dropped);
}

} // namespace
} // namespace zivorev
