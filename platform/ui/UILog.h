#pragma once
#include <functional>
#include <string>

namespace platform {

// Where the view layer reports misuse that it refuses (a second presentation,
// a table whose data source answers no cell, ...). Messages go to standard
// error unless a handler is installed (PlatformHooks::uiWarning); tests
// install one to see them. Any thread may warn: messages are delivered one
// at a time.
class UILog {
public:
    static void warn(const std::string& message);
};

}  // namespace platform
