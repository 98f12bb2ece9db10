#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

namespace platform {
class HttpCall;
class Timer;
struct HttpResponse;
}  // namespace platform

// One on/off switch fetched from the maker's service and kept in the
// keychain value store: "YES" under "Configure_Parameter_01" while on, the
// key absent while off. Once on, it is never fetched again. Main thread.
class CMusicSharingManager : public std::enable_shared_from_this<CMusicSharingManager> {
public:
    static constexpr const char* kRequestPath = "/IosService/Quillmere_configure.php";
    static constexpr const char* kSwitchKey = "Configure_Parameter_01";
    static constexpr const char* kReplyKey = "Quillmere_param_tag1";
    static constexpr double kTimeoutSeconds = 3.0;

    static std::shared_ptr<CMusicSharingManager> sharedManager();

    // Fetches the switch unless it is on already.
    void start();
    // Fetches the switch (a request still running is cancelled first).
    void startLoad();
    // Cancels and drops the running request.
    void loadEnd();
    bool allowSharing() const;
    // Whether a request is running.
    bool isLoading() const { return connection_ != nullptr; }

    // The reply's switch value as an unsigned 16-bit number (a larger number
    // wraps: 65537 reads as 1); none when the reply is not an object or the
    // value is not a number.
    static std::optional<uint16_t> switchValue(const nlohmann::json& reply);

private:
    void connectionDidFinish(const platform::HttpResponse& response);

    std::shared_ptr<platform::HttpCall> connection_;
    std::shared_ptr<platform::Timer> timer_;
    uint64_t generation_ = 0;
};
