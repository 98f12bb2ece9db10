#pragma once
// Owning handles: each handle is owned from the line that makes it and
// released by its library's own free function, so no code path needs a
// cleanup ladder. This header holds the template and the C library's handles
// (streams, the network-interface list, file descriptors); each other library
// has its header of aliases beside it (CurlHandles.h, OpenSslHandles.h,
// SqliteHandles.h, Ssh2Handles.h), so a file sees the headers of the
// libraries it uses only. Only the aliases a translation unit uses are
// instantiated, so including one links no library by itself.
#include <cstdio>
#include <memory>
#include <utility>

#include <ifaddrs.h>
#include <unistd.h>

namespace platform {

// A deleter that calls the library's free function F.
template <auto F>
struct FreeWith {
    template <class T>
    void operator()(T* handle) const {
        if (handle) F(handle);
    }
};

template <class T, auto F>
using OwnedHandle = std::unique_ptr<T, FreeWith<F>>;

// C streams
using CFile = OwnedHandle<FILE, std::fclose>;

// The system's network-interface list
using IfAddrs = OwnedHandle<ifaddrs, freeifaddrs>;

// A POSIX file descriptor, closed once.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace platform
