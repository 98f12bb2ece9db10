#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/imaging/Geometry.h"
#include "platform/services/HttpCall.h"

namespace platform {
class Timer;
}

class InterfaceCaller;

// Receives the one answer of a service request.
class InterfaceCallerDelegate {
public:
    virtual ~InterfaceCallerDelegate() = default;
    // The parsed reply (an object or an array, as the JSON text has it), or
    // nothing when the request failed, the reply was not UTF-8 JSON or it
    // nested deeper than the bound of every service answer.
    virtual void InterfaceCallerEndWithData(InterfaceCaller& caller, const std::optional<nlohmann::json>& data) = 0;
};

// One request to the maker's service: an HTTP POST with the header
// "Content-Type: text/json", the body only when one is given, TLS verified,
// no cache. The reply body, whatever the status, is decoded and parsed and
// handed to the delegate once, on the main thread. The request keeps itself
// alive until it has reported; the delegate is held weakly and an answer
// for a delegate that is gone is dropped.
class InterfaceCaller : public std::enable_shared_from_this<InterfaceCaller> {
public:
    static constexpr double kTimeoutSeconds = 30.0;

    static std::shared_ptr<InterfaceCaller> RequestServiceAndDelegate(const std::string& url,
                                                                      std::weak_ptr<InterfaceCallerDelegate> delegate);
    static std::shared_ptr<InterfaceCaller> RequestServiceBodyStrAndDelegate(
        const std::string& url, const std::optional<std::string>& body, std::weak_ptr<InterfaceCallerDelegate> delegate);

    // A request of the service's form: a POST of "text/json" to the address,
    // with the body when one is given.
    static platform::HttpRequest serviceRequest(const std::string& url,
                                                const std::optional<std::string>& body = std::nullopt);
    // The reply body as the delegate receives it.
    static std::optional<nlohmann::json> dealWithResponse(const platform::HttpResponse& response);
    // The https address of a path (and query) on the maker's service, the
    // running application's options host; none when no host is configured.
    static std::optional<std::string> serviceURL(const std::string& pathAndQuery);

    // The service's temporary logging aids: a message or a frame that is
    // never written anywhere (the replies may carry what should not be logged).
    template <class... Arguments>
    static void doLogForTemp(const char* /*format*/, const Arguments&... /*arguments*/) {}
    static void doLogFrameForTemp(const platform::Rect& /*frame*/) {}

    struct Private {
        explicit Private() = default;
    };
    InterfaceCaller(Private, std::weak_ptr<InterfaceCallerDelegate> delegate) : delegate_(std::move(delegate)) {}

private:
    void report(const std::optional<nlohmann::json>& data);

    std::weak_ptr<InterfaceCallerDelegate> delegate_;
    std::shared_ptr<InterfaceCaller> self_;
    std::shared_ptr<platform::HttpCall> call_;
    std::shared_ptr<platform::Timer> timeout_;
    bool reported_ = false;
};
