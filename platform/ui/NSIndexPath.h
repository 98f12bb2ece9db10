#pragma once
#include <compare>
#include <cstdint>

namespace platform {

// A row's place in a table: section and row. A plain value; "no index path"
// is an empty std::optional<NSIndexPath>.
class NSIndexPath {
public:
    constexpr NSIndexPath() = default;
    constexpr NSIndexPath(int64_t section, int64_t row) : section_(section), row_(row) {}
    static constexpr NSIndexPath indexPathForRowInSection(int64_t row, int64_t section) {
        return NSIndexPath(section, row);
    }

    constexpr int64_t section() const { return section_; }
    constexpr int64_t row() const { return row_; }

    constexpr auto operator<=>(const NSIndexPath&) const = default;

private:
    int64_t section_ = 0;
    int64_t row_ = 0;
};

}  // namespace platform
