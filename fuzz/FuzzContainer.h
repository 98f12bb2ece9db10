#pragma once
// A fresh application container for a fuzz harness, made once per process in
// the temporary folder ($TMPDIR, else /tmp) and removed at exit, so that
// readers which derive paths from the container (task files, the keychain)
// work as in the application. Harnesses that write files run much faster
// with a memory file system there.
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillfuzz {

inline const std::string& container() {
    static const std::string root = [] {
        const char* temporary = std::getenv("TMPDIR");
        std::string path = std::string(temporary && *temporary ? temporary : "/tmp") + "/quill-fuzz-XXXXXX";
        if (!::mkdtemp(path.data()) || !platform::Container::setRoot(path)) {
            std::fprintf(stderr, "cannot make a fuzz container\n");
            std::abort();
        }
        std::atexit([] { platform::FileManager::removeItem(platform::Container::root()); });
        return path;
    }();
    return root;
}

}  // namespace quillfuzz
