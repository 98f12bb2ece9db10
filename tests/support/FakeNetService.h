#pragma once
#include "platform/services/NetService.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

namespace quilltest {

// A discovered service whose resolution a test drives: it resolves or fails
// only when the test says so.
class FakeNetService : public platform::NetService {
public:
    explicit FakeNetService(std::string name, std::string type = "_smb._tcp.", std::string domain = "local.")
        : NetService(std::move(domain), std::move(type), std::move(name)) {}

    // The back end's answers; any thread.
    void resolve(std::vector<std::vector<uint8_t>> addresses) { resolvedAddresses(std::move(addresses)); }
    void failResolve(int32_t errorCode = kNetServicesUnknownError) { failedToResolve(errorCode); }

    int resolveStarts = 0;
    int resolveStops = 0;

    // Socket-address records as a resolution hands them over.
    static std::vector<uint8_t> ipv4(const std::string& text, uint16_t port = 445) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, text.c_str(), &address.sin_addr);
        return bytesOf(address);
    }
    static std::vector<uint8_t> ipv6(const std::string& text, uint16_t port = 445) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        inet_pton(AF_INET6, text.c_str(), &address.sin6_addr);
        return bytesOf(address);
    }

protected:
    void startResolving() override { ++resolveStarts; }
    void stopResolving() override { ++resolveStops; }

private:
    template <class SocketAddress>
    static std::vector<uint8_t> bytesOf(const SocketAddress& address) {
        std::vector<uint8_t> bytes(sizeof address);
        std::memcpy(bytes.data(), &address, sizeof address);
        return bytes;
    }
};

}  // namespace quilltest
