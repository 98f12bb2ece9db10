#pragma once
#include <sys/types.h>

#include <string>

namespace quilltest {

// The system user that the real test servers log in through PAM. Created
// once per process when running as root, under a lock file so that parallel
// test processes do not race on useradd/chpasswd. The password is a
// test-only credential.
class TestUser {
public:
    static const std::string& name();
    static const std::string& password();

    // Makes sure the user exists with the test password. False, with the
    // reason in `error`, when it cannot be made (not root, tool failed).
    static bool ensure(std::string* error = nullptr);
    static uid_t uid();
    static gid_t gid();

    // Hands a path (and, for a folder, everything below it) to the test user.
    static bool chownTree(const std::string& path);
};

}  // namespace quilltest
