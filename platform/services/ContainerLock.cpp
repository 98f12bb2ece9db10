#include "platform/services/ContainerLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace platform {

ContainerLock::~ContainerLock() {
    if (fd_ >= 0) ::close(fd_);
}

ContainerLock::Outcome ContainerLock::acquire(const std::string& root, std::string& holder) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) {
        holder = "cannot make the folder: " + ec.message();
        return Outcome::Failed;
    }
    const std::string path = (std::filesystem::path(root) / kLockFileName).string();
    // Opened without truncation: a refused second instance leaves the
    // holder's process id as it is.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        holder = "cannot open " + path + ": " + std::strerror(errno);
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            holder = "cannot lock " + path + ": " + std::strerror(error);
            return Outcome::Failed;
        }
        char text[32] = {};
        const ssize_t count = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        std::string pid = count > 0 ? std::string(text, static_cast<size_t>(count)) : std::string();
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
        const bool digits = !pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos;
        holder = digits ? "process " + pid : "another process";
        return Outcome::InUse;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // The holder's id is written only into a plain file of the lock's own: a
    // hard link put at its name (to a file outside) is locked, never cut.
    struct stat st {};
    const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
    if (!own || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only the name of the holder is missing.
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return Outcome::Held;
}

}  // namespace platform
