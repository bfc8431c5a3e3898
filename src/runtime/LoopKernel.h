#pragma once
// A `for` or `while` loop made only of arithmetic on numbers: a comparison for its condition, and
// assignments and `++` over variables and numeric literals for its body and its update. Such a
// loop runs as a kernel: the variables it touches are loaded once into registers of bare numbers,
// each statement is a short list of register operations, and the variables are written back when
// the loop ends. The body calls nothing, so no one can look at a variable while the kernel holds
// it, and holding it in a register is the same as updating it in place. A loop that meets no
// float is left to its nodes, whose integer plans run integers faster.
//
// Each operation does what its operator node does with numbers held as numbers. Anything else (an
// operand that needs its text, a division by zero, a float result too large to keep as a number)
// declines: the variables are written back as they stood before that statement, and the loop goes
// on from there with its nodes, which then give the result or raise the error they always do.
#include "Node.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zivorev {

class LoopKernel {
public:
    // The kernel of a loop with this condition, body and update (null for none), or null.
    static std::unique_ptr<LoopKernel> of(Node& condition, const NodeList& body, Node* update);
    ~LoopKernel();
    LoopKernel(const LoopKernel&) = delete;
    LoopKernel& operator=(const LoopKernel&) = delete;

    // Runs the loop; true when it has ended. False when it must go on with its nodes, from the
    // test of its condition: the kernel could not start, or a statement declined (the kernel then
    // ran that statement, the rest of the body and the update by their nodes).
    bool run(Context& ctx);

    struct Reg;
    struct Step;

private:
    LoopKernel() = default;
    friend class KernelBuilder;

    // Whether the variables were loaded: not when one holds no number (or text, or nothing), and
    // not for a loop of integers alone, which the integer plans of its nodes run faster.
    enum class Start : uint8_t { Ready, NotNumbers, Integers };
    Start load();
    void store();
    void finishPass(uint32_t statement, Context& ctx);

    std::vector<Reg> regs;
    std::vector<Step> code;       // the condition's operations, then the body's and the update's
    uint32_t conditionLength = 0; // the condition's operations come first, its comparison last
    bool floatLiteral = false;    // some literal is typed "float"
    std::vector<std::pair<uint32_t, const Value*>> loads; // register and variable, read on entry
    std::vector<std::pair<uint32_t, Value*>> stores;      // register and variable, written back
    Node* test = nullptr;                                 // the condition's node
    std::vector<Node*> statements; // the body's statements, then the update, for a declined pass
    bool hasUpdate = false;
};

} // namespace zivorev
