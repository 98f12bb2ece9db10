#pragma once
// A fresh application container for a fuzz harness, made once per process in
// the temporary folder ($TMPDIR, else /tmp) and removed at exit, so that
// readers which derive paths from the container (task files, the keychain)
// work as in the application; and an owner of the shared instances, as main
// builds one, so that readers which reach a shared object (the defaults, the
// task centre, the stores) find one. Harnesses that write files run much
// faster with a memory file system there.
#include "platform/services/Container.h"
#include "platform/services/FileManager.h"
#include "platform/services/InstanceOwner.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillfuzz {

inline const std::string& container() {
    static const std::string root = [] {
        // Current for the whole process and never ended: the shared objects
        // (the container's root among them) stay until the process is gone,
        // as they do in the application.
        static auto* owner = new platform::InstanceOwner();
        (void)owner;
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
