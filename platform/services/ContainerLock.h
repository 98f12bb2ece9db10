#pragma once
#include <optional>
#include <string>

namespace platform {

// An exclusive hold on one application container, so that two running
// instances never write the same task and record files. The hold is an
// advisory lock on a file in the container's root folder, which names the
// holding process; it ends with the object or with the process.
class ContainerLock {
public:
    static constexpr const char* kLockFileName = ".quillmere.lock";

    ContainerLock() = default;
    ContainerLock(const ContainerLock&) = delete;
    ContainerLock& operator=(const ContainerLock&) = delete;
    ~ContainerLock();

    enum class Outcome { Held, InUse, Failed };
    // Takes the lock of the container at `root` (made when it does not exist
    // yet). InUse: another process holds it; `holder` then names that process
    // (its id, when the lock file says one). Failed: the folder or the lock
    // file cannot be made or opened; `holder` says why.
    Outcome acquire(const std::string& root, std::string& holder);
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
