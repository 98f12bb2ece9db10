/*
 * Opens IPv4 stream sockets on the loopback address. The two listeners and the connector all build
 * their address in address(), and the port that listen() reports is what a client hands to
 * connect(). When a socket cannot be made, bound, listened on or connected, the caller gets an
 * invalid descriptor.
 */
#include "LoopbackSocket.h"

#include <arpa/inet.h>
#include <sys/socket.h>

namespace quilltest {

sockaddr_in LoopbackSocket::address(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only the low 16 bits of the port survive the cast, so 65536 would become 0.
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

platform::UniqueFd LoopbackSocket::listen(int* port, int backlog) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    // Port 0 makes the kernel pick a free one; getsockname() then overwrites addr with the real
    // number. *port is written only on success.
    sockaddr_in addr = address(0);
    socklen_t len = sizeof addr;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), backlog) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return platform::UniqueFd();
    *port = ntohs(addr.sin_port);
    return fd;
}

platform::UniqueFd LoopbackSocket::listenOn(int port, int backlog) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in addr = address(port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd.get(), backlog) != 0)
        return platform::UniqueFd();
    return fd;
}

platform::UniqueFd LoopbackSocket::connect(int port) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    const sockaddr_in addr = address(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return platform::UniqueFd();
    return fd;
}

}  // namespace quilltest
