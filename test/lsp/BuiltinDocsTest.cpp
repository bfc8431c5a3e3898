// The server's table of built-ins against the interpreter's: each row it shows is one that
// answers a call with that many arguments.
#include "lsp/BuiltinDocs.h"
#include "functions/Builtins.h"

#include <gtest/gtest.h>

namespace zivorev::lsp {
namespace {

TEST(BuiltinDocs, EveryRowAnswersACallWithItsParameters) {
    for (const BuiltinDoc& doc : builtinDocs()) {
        if (doc.name == "input") continue; // an expression of its own, not a row of the table
        EXPECT_NE(findBuiltin(doc.name, doc.parameters.size()), nullptr) << signature(doc);
        EXPECT_EQ(findBuiltin(doc.name, doc.parameters.size() + 1), nullptr) << signature(doc);
    }
}

TEST(BuiltinDocs, EachNameOnce) {
    for (const BuiltinDoc& doc : builtinDocs())
        EXPECT_EQ(findBuiltinDocs(doc.name).size(), 1u) << doc.name;
    EXPECT_TRUE(findBuiltinDocs("nothing").empty());
}

} // namespace
} // namespace zivorev::lsp
