#include "CCloudApiResult.h"

#include "platform/services/HttpClient.h"

bool CCloudApiResult::takeFailure(const platform::HttpResponse& response, const MessageOf& messageOf) {
    status = response.status;
    canceled = response.canceled;
    if (response.canceled) {
        errorSummary = "cancelled";
        return true;
    }
    if (!response.error.empty()) {
        errorSummary = response.error;
        return true;
    }
    if (response.status >= 200 && response.status < 300) return false;
    auto body = nlohmann::json::parse(response.body, nullptr, false);
    std::optional<std::string> message;
    if (body.is_object()) {
        if (messageOf) message = messageOf(body);
        value = std::move(body);
    }
    errorSummary = message.value_or("HTTP " + std::to_string(response.status));
    return true;
}

void CCloudApiResult::takeObject(const std::string& text, bool emptyAllowed, nlohmann::json whenEmpty) {
    if (text.empty() && emptyAllowed) {
        value = std::move(whenEmpty);
        ok = true;
        return;
    }
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        value = nlohmann::json();
        errorSummary = "the answer is not usable";
        return;
    }
    value = std::move(parsed);
    ok = true;
}
