#pragma once
#include <string>

namespace platform {

// Access to a file that another application lends in place. Here every file
// the process can read is reachable already, so opening always succeeds and
// closing does nothing; the calls keep the shape of the platform's.
class SecurityScopedResource {
public:
    static bool startAccessing(const std::string& /*url*/) { return true; }
    static void stopAccessing(const std::string& /*url*/) {}
};

}  // namespace platform
