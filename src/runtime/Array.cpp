#include "Array.h"

#include "Memory.h"

#include <new>

namespace zivorev {

void Array::reset(size_t count) {
    // Release the old elements before building the new ones, so only one array is alive.
    std::vector<int32_t>().swap(ints);
    std::vector<Value>().swap(values);
    general = false;
    // Refused when the array could not widen to full values within the bound.
    const uint64_t bound = memoryBound();
    if (bound != 0 && uint64_t(count) > bound / sizeof(Value)) throw std::bad_alloc();
    ints.assign(count, 0);
}

void Array::setGeneral(size_t i, const Value& v) {
    if (!general) {
        std::vector<Value> widened;
        widened.reserve(ints.size());
        for (int32_t n : ints)
            widened.push_back(Value::ofInt(Type::Int, n));
        values.swap(widened);
        std::vector<int32_t>().swap(ints);
        general = true;
    }
    values[i] = v;
}

} // namespace zivorev
