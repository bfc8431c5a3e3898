#pragma once
// A fixed-size array of values. Most arrays only ever hold integers typed "int", so elements are
// kept as bare 32-bit integers (4 bytes each) until the first other value is stored; from then on
// the array holds full values.
#include "Value.h"

#include <cstdint>
#include <vector>

namespace zivorev {

class Array {
public:
    size_t size() const { return general ? values.size() : ints.size(); }
    // Whether the elements are still bare integers, each typed "int".
    bool holdsOnlyInts() const { return !general; }

    // Replaces the contents by `count` elements {"int", "0"}. Throws bad_alloc when that would
    // take more than the memory bound allows.
    void reset(size_t count);

    Value get(size_t i) const { return general ? values[i] : Value::ofInt(Type::Int, ints[i]); }
    // The element as integer arithmetic takes it (see Value::plainInt), if it is one.
    bool plainIntAt(size_t i, int32_t& out) const noexcept {
        if (general) return values[i].plainInt(out);
        out = ints[i];
        return true;
    }
    void set(size_t i, const Value& v) {
        if (!general && v.isPlainInt())
            ints[i] = v.heldInt();
        else
            setGeneral(i, v);
    }
    // set(i, an integer typed "int").
    void setInt(size_t i, int32_t n) {
        if (!general)
            ints[i] = n;
        else
            values[i] = Value::ofInt(Type::Int, n);
    }

    // setInt(i, n) where i is an index of the array; false, with nothing done, where it is not.
    bool setIntInRange(int32_t i, int32_t n) {
        if (i < 0 || size_t(i) >= size()) return false;
        setInt(size_t(i), n);
        return true;
    }

private:
    void setGeneral(size_t i, const Value& v);

    bool general = false;
    std::vector<int32_t> ints;
    std::vector<Value> values;
};

} // namespace zivorev
