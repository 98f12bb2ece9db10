#pragma once
#include "platform/services/PlistValue.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Writes a binary property list ("bplist00") of a PlistValue, byte for byte
// as the property-list library writes it (its objects in the same order, the
// same ones shared, the same encodings and sizes), in time that grows with
// the size of the value. The library finds the objects it has written in a
// table of a fixed number of slots, so a list of many objects (the keyed
// archive of 100,000 tasks, the queue order of a long queue) took time that
// grew with the square of their count.
//
// Shared, as the library shares them: texts equal as texts (a dictionary's
// keys apart from the texts among its values), integers, reals, booleans,
// dates and archive references equal in value. Arrays, dictionaries and data
// are each their own object.
class BinaryPlistWriter {
public:
    // Empty for a value the format cannot hold (a text with a NUL byte or
    // that is not UTF-8, a date out of range, nesting past maxDepth).
    static std::optional<std::vector<uint8_t>> write(const PlistValue& value, int maxDepth);

    // The values compared with another while looking for an equal one that
    // was written already, in the last write on this thread (for the check
    // that it grows with the count of objects, not with its square).
    static uint64_t lastComparisons();
};

}  // namespace platform
