#include "Node.h"

namespace zivorev {

namespace {

// The pending nodes of every tree being freed; kept across calls so that freeing allocates only
// while the largest tree so far is outgrown.
std::vector<Node*>& pendingNodes() noexcept {
    thread_local std::vector<Node*> pending;
    return pending;
}

} // namespace

void NodeDeleter::prepare() noexcept {
    pendingNodes();
}

void NodeDeleter::operator()(Node* node) const noexcept {
    std::vector<Node*>& pending = pendingNodes();
    const size_t base = pending.size();
    try {
        pending.push_back(node);
    } catch (...) {
        delete node;
        return;
    }
    while (pending.size() > base) {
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

void dumpIndent(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i)
        out << "  ";
}

} // namespace zivorev
