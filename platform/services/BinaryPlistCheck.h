#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Walks the object graph of a binary property list without building it and
// answers whether it is safe to hand to the parser: a sound trailer and offset
// table, references in range, no cycles, nesting no deeper than maxDepth, and
// no more than maxNodes values once shared references are expanded.
class BinaryPlistCheck {
public:
    static bool isSafe(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes);
};

}  // namespace platform
