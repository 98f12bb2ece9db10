#pragma once
#include <string>

namespace platform {

// A font as the view layer keeps it: a name, a size in points and a weight.
// Nothing is rendered; the size drives text measurement (TextMetrics).
struct Font {
    std::string name = "System";
    double pointSize = 17.0;
    bool bold = false;

    static Font systemFontOfSize(double size) { return Font{"System", size, false}; }
    static Font boldSystemFontOfSize(double size) { return Font{"System", size, true}; }
    static Font fontWithNameSize(const std::string& fontName, double size) { return Font{fontName, size, false}; }

    bool operator==(const Font&) const = default;
};

}  // namespace platform
