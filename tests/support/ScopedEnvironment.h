#pragma once
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace quilltest {

// Sets environment variables for a console session started while it lives
// and removes them when it goes.
class ScopedEnvironment {
public:
    using Values = std::vector<std::pair<std::string, std::string>>;
    explicit ScopedEnvironment(Values values) : values_(std::move(values)) {
        for (const auto& [name, value] : values_) setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : values_) unsetenv(name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    Values values_;
};

}  // namespace quilltest
