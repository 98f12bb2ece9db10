#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The occasion counters of the review prompt and the full-screen
// advertisement: a count kept as a decimal text in the keychain value store,
// due first at a count F and then every N counts after it.
class COccasionCount {
public:
    // The largest count stored; the next occasion after it counts 0 again.
    static constexpr int64_t kLastCount = 9223372036854775806;

    // Due at C = F, or when C > F, N is not 0 and N divides C - F (so N 0
    // means only at F, N 1 and -1 every occasion from F on). Any values,
    // negative or near the 64-bit ends, are compared without overflow.
    static bool isDue(int64_t count, int64_t first, int64_t next);
    // The count after this one, wrapping to 0 after kLastCount.
    static int64_t following(int64_t count);
    // A stored text read as the platform reads integers; absent: the default.
    static int64_t storedInteger(const std::optional<std::string>& text, int64_t absent);
    // Reads the count under the key (absent: 0), stores the following one.
    static void addOne(const std::string& key);
};
