#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The named character references of HTML 4 (and "apos"): the character a
// name stands for, as written between "&" and ";" (case matters).
class HtmlEntityTable {
public:
    static std::optional<char32_t> codePoint(std::string_view name);
};

}  // namespace platform
