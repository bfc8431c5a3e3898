// Interpreters share nothing: two in one thread, their statements run in turns, keep their own
// names, files, scopes and functions, and each error names what its own interpreter knows.
#include "Interpreter.h"
#include "Lexer.h"
#include "runtime/Error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace zivorev {
namespace {

struct Outcome {
    std::string output;
    std::string error; // the message, " at line N of FILE" where the file is not the main one
};

// Runs `text` as the main script `path` of `interpreter`, as the interpreter runs a script.
Outcome run(Interpreter& interpreter, const std::string& path, const std::string& text) {
    Outcome out;
    testing::internal::CaptureStdout();
    try {
        auto lexer = std::make_unique<Lexer>(text);
        lexer->check();
        interpreter.run(std::move(lexer), path, 0);
    } catch (const ScriptError& e) {
        out.error = e.message + " at line " + std::to_string(e.line);
        if (e.file != 0) out.error += " of " + interpreter.files.path(e.file);
    }
    out.output = testing::internal::GetCapturedStdout();
    return out;
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

TEST(Interpreters, TwoAtOnceKeepTheirOwnNamesFilesAndScopes) {
    std::string dir = testing::TempDir() + "interpretersXXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string a = dir + "/a", b = dir + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    // The same library name beside each main script, with different contents: B's `pick` reads a
    // name that B never declares, on its third line.
    write(a + "/lib.vok", "int pick() { return 1; }\nstring who = \"a\";\n");
    write(b + "/lib.vok", "\n\nint pick() { return zeta + 2; }\nstring who = \"b\";\n");

    Interpreter first, second;
    first.files.beginMainScript(a + "/main.vok");
    second.files.beginMainScript(b + "/main.vok");
    // The names come in different orders, so that the same symbol stands for different names in
    // the two: B's `zeta` has the number of A's `pick`.
    const struct Step {
        Interpreter& in;
        std::string main, text, output, error;
    } steps[] = {
        {first, a, "int alpha = 10;\ninclude(\"lib.vok\");", "", ""},
        {second, b, "include(\"lib.vok\");\nint gamma = 20;", "", ""},
        {first, a, "print(alpha + pick());\nprint(who);", "11\na\n", ""},
        {second, b, "print(gamma);\nprint(who);", "20\nb\n", ""},
        {second, b, "print(1);\nprint(pick());", "1\n",
         "Runtime Error: Variable 'zeta' not found! at line 3 of " + b + "/lib.vok"},
        {first, a, "print(pick() + alpha);", "11\n", ""},
        {first, a, "print(2);\nprint(gamma);", "2\n",
         "Runtime Error: Variable 'gamma' not found! at line 2"},
        {second, b, "gamma = gamma + 1;\nprint(gamma + who);", "21b\n", ""},
        // The missing function is named, not the missing argument read before the call's check.
        {second, b, "print(nope(zeta));", "",
         "Runtime Error: Function 'nope' not found! at line 1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        const Outcome got = run(step.in, step.main + "/main.vok", step.text);
        EXPECT_EQ(got.output, step.output);
        EXPECT_EQ(got.error, step.error);
    }
    EXPECT_EQ(first.symbols.intern("pick"), second.symbols.intern("zeta"));
    EXPECT_EQ(first.variable("who").data(), "a");
    EXPECT_EQ(second.variable("who").data(), "b");
    EXPECT_NE(first.function("pick"), second.function("pick"));
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
} // namespace zivorev
