#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Walks the object graph of a binary property list without building it and
// answers whether it is safe to hand to the parser: a sound trailer and offset
// table, references in range, no cycles, nesting no deeper than maxDepth, no
// more than maxNodes values once shared references are expanded, and no
// reachable text (string or key) that runs past the object area, holds a NUL
// character or, in UTF-16, a surrogate without its pair.
class BinaryPlistCheck {
public:
    static bool isSafe(const uint8_t* bytes, size_t length, int maxDepth, uint64_t maxNodes);
};

}  // namespace platform
