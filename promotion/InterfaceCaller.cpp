#include "promotion/InterfaceCaller.h"

#include "connectors/Http/CCloudApiResult.h"
#include "platform/services/TextUtils.h"
#include "platform/services/Timer.h"
#include "shell/CAppDelegate.h"

std::shared_ptr<InterfaceCaller> InterfaceCaller::RequestServiceAndDelegate(
    const std::string& url, std::weak_ptr<InterfaceCallerDelegate> delegate) {
    return RequestServiceBodyStrAndDelegate(url, std::nullopt, std::move(delegate));
}

std::shared_ptr<InterfaceCaller> InterfaceCaller::RequestServiceBodyStrAndDelegate(
    const std::string& url, const std::optional<std::string>& body, std::weak_ptr<InterfaceCallerDelegate> delegate) {
    auto caller = std::make_shared<InterfaceCaller>(Private{}, std::move(delegate));
    caller->self_ = caller;
    const auto request = serviceRequest(url, body);
    std::weak_ptr<InterfaceCaller> weak = caller;
    caller->call_ = platform::HttpCall::start(
        "service request", [request](platform::HttpCall& call) { return call.perform(request); }, {},
        [weak](const platform::HttpResponse& response) {
            if (auto self = weak.lock()) self->report(dealWithResponse(response));
        });
    // The whole exchange has 30 seconds on the main loop's clock; then it is
    // cancelled and reports failure.
    caller->timeout_ = platform::Timer::scheduledTimer(kTimeoutSeconds, false, [weak](platform::Timer&) {
        if (auto self = weak.lock()) {
            if (self->call_) self->call_->cancel();
        }
    });
    return caller;
}

platform::HttpRequest InterfaceCaller::serviceRequest(const std::string& url, const std::optional<std::string>& body) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.push_back("Content-Type: text/json");
    if (body && !body->empty()) request.body = *body;
    return request;
}

std::optional<nlohmann::json> InterfaceCaller::dealWithResponse(const platform::HttpResponse& response) {
    // The status is not examined: any body that decodes and parses counts.
    if (response.canceled || !response.error.empty() || response.status == 0) return std::nullopt;
    if (!platform::TextUtils::isValidUTF8(response.body)) return std::nullopt;
    // The shared parse of service answers: nothing nested past its bound
    // reaches a delegate that might walk it recursively.
    auto value = CCloudApiResult::parse(response.body);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::optional<std::string> InterfaceCaller::serviceURL(const std::string& pathAndQuery) {
    auto delegate = CAppDelegate::sharedAppDelegate();
    if (!delegate || !delegate->configuration().optionsHost) return std::nullopt;
    // The host is of a checked form (letters, digits, dots, dashes, a port).
    return "https://" + *delegate->configuration().optionsHost + pathAndQuery;
}

void InterfaceCaller::report(const std::optional<nlohmann::json>& data) {
    if (reported_) return;
    reported_ = true;
    if (timeout_) timeout_->invalidate();
    timeout_.reset();
    // Let go of ourselves after the report, whatever the delegate does.
    auto keep = std::move(self_);
    call_.reset();
    if (auto delegate = delegate_.lock()) delegate->InterfaceCallerEndWithData(*this, data);
}
